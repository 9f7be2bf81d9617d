/*
 * Tests how tk::ShellExecute hands card links to the desktop. It checks which links reach
 * xdg-open, in what normal form and as exactly one argument, and which are refused with a Spanish
 * reason in an exclamation message box. FakeXdgOpen puts a script named xdg-open first on PATH;
 * the script appends each call's argument count and arguments to a file and exits with a chosen
 * status, and calls() parses that file back. init builds a fresh application folder holding
 * documents of many kinds, symbolic links, an executable file, a FIFO and a bound Unix socket;
 * cleanup closes the socket and drops the recorder and the folder. Results above 32 mean accepted,
 * 32 or less refused.
 */
#include "toolkit/Services.h"
#include "toolkit/desktop/Desktop.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An xdg-open of our own, first on PATH: it writes down the arguments of every call.
class FakeXdgOpen
{
public:
    // status: what it exits with, as xdg-open does when it cannot open the target.
    explicit FakeXdgOpen(int status = 0) : m_oldPath(qgetenv("PATH"))
    {
        // The script lives in m_bin, a temporary directory that exists for as long as this object.
        const QString script = m_bin.filePath(u"xdg-open"_s);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake xdg-open");
        // The script appends ($#, then each argument after a \037 unit separator, then a \036
        // record separator) rather than overwriting, so calls accumulate. Control separators let
        // arguments with blanks, quotes or newlines be split back exactly.
        file.write("#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '\\037%s' \"$a\"; "
                   "done; printf '\\036'; } >> '"
                   + m_bin.filePath(u"calls"_s).toUtf8() + "'\nexit " + QByteArray::number(status)
                   + "\n");
        file.close();
        // Without the owner execute bit, a PATH lookup would not run the script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepended, so this script is found before any real xdg-open; the destructor restores the
        // old PATH.
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_oldPath);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_oldPath); }

    // Each call: its argument list.
    QList<QStringList> calls() const
    {
        // Before the first call the file does not exist, and the result is an empty list.
        QFile file(m_bin.filePath(u"calls"_s));
        QList<QStringList> result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // One record per call, split at the record separator.
        QList<QByteArray> records = file.readAll().split('\x1e');
        records.removeLast(); // still being written, or empty
        for (const QByteArray &record : records) {
            QStringList fields = QString::fromUtf8(record).split(QChar(0x1f));
            // The first field is $#. If an argument itself held the unit separator the counts
            // would differ, and the marker makes the comparison fail while showing the count.
            const int count = fields.takeFirst().toInt();
            if (count != fields.size())
                fields << u"<argument count %1>"_s.arg(count);
            result << fields;
        }
        return result;
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

int open(const QString &link)
{
    // Every call uses the same verb, parameters, directory and show mode; only the link varies.
    return tk::ShellExecute(0, u"Open"_s, link, QString(), u"0"_s, tk::SW_SHOWNORMAL);
}

// Content with a PDF header, used for documents that must pass the content checks.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n");

// Files of the kinds a card may and may not open, each with content of its kind.
std::vector<std::pair<QString, QByteArray>> kinds()
{
    // This content is used twice: under its own .jnlp name, and under lanzador.pdf, where the
    // refusal has to come from the content rather than the name.
    const QByteArray jnlp = "<?xml version=\"1.0\"?>\n<jnlp codebase=\"http://"
                            "example.org/\"><application-desc main-class=\"A\"/></jnlp>\n";
    const QByteArray html = "<!DOCTYPE html>\n<html><body><p>Hola</p></body></html>\n";
    // The PNG is produced by QImage, so it is a real 4 by 4 image.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Names and contents written into Documentos by init; the data rows below list which of them a
    // card may open and which it may not.
    return {
        {u"lanzar.jnlp"_s, jnlp},
        {u"acceso.lnk"_s, QByteArray("L\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0F", 20)},
        {u"app.hta"_s,
         "<html><head><HTA:APPLICATION ID=\"a\"/><script>new ActiveXObject('WScript.Shell')"
         ".Run('calc')</script></head></html>\n"},
        {u"cambios.reg"_s,
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"},
        {u"sitio.url"_s, "[InternetShortcut]\r\nURL=file:///C:/Windows/System32/calc.exe\r\n"},
        {u"animacion.swf"_s, QByteArray("FWS\x0a\x20\0\0\0\x78\0\x05\x5f\0", 14)},
        {u"lanzador.pdf"_s, jnlp},
        {u"datos.xyz"_s, QByteArray("\x01\x02\x03\x04\xfe\xfd\0\0", 8)},
        {u"sin-extension"_s, QByteArray("\x01\x02\x03\x04\xfe\xfd\0\0", 8)},
        {u"trabajo.docx"_s, QByteArray("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0", 14)},
        {u"pagina.html"_s, html},
        {u"notas.txt"_s, "Notas de clase\n"},
        {u"cancion.mp3"_s, QByteArray("ID3\x03\0\0\0\0\0\x0a\xff\xfb\x90\x44\0\0", 16)},
        {u"foto.png"_s, png},
        {u"guia"_s, kPdf},
        {u"Tema 1. Los números"_s, "Apuntes\n"},
    };
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::AppFolder> m_folder;
    std::unique_ptr<testing::MsgBoxRecorder> m_boxes;
    // m_app is the canonical path, with symbolic links resolved. Links are built from the folder's
    // path as given, while xdg-open is expected to receive the canonical one.
    QString m_app; // the folder as the file system names it
    // -1 while no socket is open.
    int m_socket = -1;

    // Substitutes the folder's path as given, not m_app.
    QString expand(QString text) const { return text.replace(u"%APP%"_s, m_folder->path()); }

private slots:
    void init()
    {
        // Rebuilt for every test, so files such as "pwned" and earlier xdg-open calls cannot carry
        // over.
        m_folder = std::make_unique<testing::AppFolder>();
        m_app = QFileInfo(m_folder->path()).canonicalFilePath();
        m_boxes = std::make_unique<testing::MsgBoxRecorder>();
        m_folder->writeFile(u"Documentos/guia.pdf"_s, kPdf);
        // The name holds a blank, a semicolon, a command substitution and a quote; the shell
        // metacharacters row checks it arrives as one argument and that no command ran.
        m_folder->writeFile(u"Documentos/a b;$(touch pwned)'.pdf"_s, kPdf);
        // enlace.pdf points to guia.pdf; the accepted row expects the target's path, not the
        // link's.
        QFile::link(m_folder->file(u"Documentos/guia.pdf"_s),
                    m_folder->file(u"Documentos/enlace.pdf"_s));

        m_folder->writeFile(u"Documentos/ejecutable.pdf"_s, kPdf);
        // Owner execute bit on ejecutable.pdf; atajo.pdf is a symbolic link to it, and both are
        // refused for that permission.
        QFile::setPermissions(m_folder->file(u"Documentos/ejecutable.pdf"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::link(m_folder->file(u"Documentos/ejecutable.pdf"_s),
                    m_folder->file(u"Documentos/atajo.pdf"_s));
        m_folder->writeFile(u"Documentos/programa.pdf"_s,
                            QByteArray("\x7f"
                                       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                       16));
        m_folder->writeFile(u"Documentos/guion.txt"_s, "#!/bin/sh\necho hola\n");
        m_folder->writeFile(u"Documentos/instalar.sh"_s, "echo hola\n");
        m_folder->writeFile(u"Documentos/calculo.py"_s, "print(1)\n");
        m_folder->writeFile(u"Documentos/abrir.desktop"_s, "hola\n");
        // Launcher-like content under a .txt name, refused by its content.
        m_folder->writeFile(u"Documentos/leeme.txt"_s,
                            "# notas\n[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n");
        // The same content appears under a .exe name and a .jpg name; both are refused, so the
        // check does not go by the name.
        m_folder->writeFile(u"Documentos/setup.exe"_s, "MZ\x90");
        m_folder->writeFile(u"Documentos/foto.jpg"_s, "MZ\x90");
        // This document exists, but its name holds a newline, so it must be refused for control
        // characters.
        m_folder->writeFile(u"Documentos/línea\nnueva.pdf"_s, kPdf);
        for (const auto &[name, bytes] : kinds())
            m_folder->writeFile(u"Documentos/"_s + name, bytes);
        // The FIFO, and the socket below, carry .pdf names, so only their file type can refuse
        // them.
        QCOMPARE(::mkfifo(QFile::encodeName(m_folder->file(u"Documentos/tuberia.pdf"_s)), 0600), 0);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(m_folder->file(u"Documentos/socket.pdf"_s));
        // sun_path has a fixed size; the path must fit with room for the terminating zero, which
        // address{} has already zeroed.
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        // bind creates the socket file in the folder; the descriptor stays open until cleanup.
        QCOMPARE(::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }

    void cleanup()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        // The recorder is dropped before the folder.
        m_boxes.reset();
        m_folder.reset();
    }

    void acceptedLinksReachXdgOpenAsOneArgument_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected"); // %APP%: the catalogue folder
        QTest::newRow("https") << u"https://www.edu.xunta.gal/portal/?a=1&b=2"_s
                               << u"https://www.edu.xunta.gal/portal/?a=1&b=2"_s;
        QTest::newRow("scheme in capitals")
            << u"HTTP://Example.org/Ruta"_s << u"HTTP://Example.org/Ruta"_s;
        QTest::newRow("mailto") << u"mailto:orlaneva@example.org"_s
                                << u"mailto:orlaneva@example.org"_s;
        QTest::newRow("bare www") << u"www.xunta.gal"_s << u"http://www.xunta.gal"_s;
        // Surrounding blanks, the trailing newline included, are trimmed before anything else, so
        // this newline does not count as a control character.
        QTest::newRow("blanks around")
            << u"  https://example.org/x \n"_s << u"https://example.org/x"_s;
        // Backslashes become slashes, and a relative path is taken from the application folder.
        QTest::newRow("relative, backslashes")
            << u"Documentos\\guia.pdf"_s << u"%APP%/Documentos/guia.pdf"_s;
        QTest::newRow("relative, slashes")
            << u"Documentos/guia.pdf"_s << u"%APP%/Documentos/guia.pdf"_s;
        QTest::newRow("absolute, as the guide composes it")
            << u"%APP%\\Documentos\\guia.pdf"_s << u"%APP%/Documentos/guia.pdf"_s;
        QTest::newRow("file url") << u"file://%APP%/Documentos/guia.pdf"_s
                                  << u"%APP%/Documentos/guia.pdf"_s;
        // A localhost host is accepted, and %69 is unescaped to 'i'.
        QTest::newRow("file url, localhost, escapes")
            << u"file://localhost%APP%/Documentos/gu%69a.pdf"_s << u"%APP%/Documentos/guia.pdf"_s;
        QTest::newRow("symbolic link")
            << u"Documentos\\enlace.pdf"_s << u"%APP%/Documentos/guia.pdf"_s;
        QTest::newRow("folder") << u"Documentos"_s << u"%APP%/Documentos"_s;
        // Only Subject and body are kept. attach, ATTACHMENT and the escaped %61ttach are all
        // dropped, so the filter ignores case and looks at unescaped names.
        QTest::newRow("mailto, only the fields a person writes")
            << u"mailto:a@example.org?Subject=Hola&attach=/etc/passwd&body=Texto&ATTACHMENT=~/.ssh/id_rsa&%61ttach=x"_s
            << u"mailto:a@example.org?Subject=Hola&body=Texto"_s;
        // CC, Bcc and To are kept in their order; the x- field is dropped.
        QTest::newRow("mailto, copies kept")
            << u"mailto:a@example.org?CC=b@example.org&x-mozilla-html=1&Bcc=c@example.org&To=d@example.org"_s
            << u"mailto:a@example.org?CC=b@example.org&Bcc=c@example.org&To=d@example.org"_s;
        QTest::newRow("mailto, nothing left to keep")
            << u"mailto:a@example.org?attach=/etc/passwd"_s << u"mailto:a@example.org"_s;
        const QString address = u"https://example.org/?q="_s;
        // 131071 characters: the kernel takes at most 131072 bytes per argument, the terminating
        // zero included. This ASCII link sits exactly at the limit.
        QTest::newRow("longest link one argument holds")
            << address + QString(131071 - address.size(), u'a')
            << address + QString(131071 - address.size(), u'a');
        // The kinds() names a card may open, each expected as one path inside Documentos.
        for (const char *name : {"trabajo.docx", "pagina.html", "notas.txt", "cancion.mp3",
                                 "foto.png", "guia", "Tema 1. Los números"})
            QTest::addRow("a card may open %s", name) << u"Documentos\\"_s
                    + QString::fromUtf8(name) << u"%APP%/Documentos/"_s + QString::fromUtf8(name);
        QTest::newRow("shell metacharacters") << u"Documentos\\a b;$(touch pwned)'.pdf"_s
                                              << u"%APP%/Documentos/a b;$(touch pwned)'.pdf"_s;
    }

    void acceptedLinksReachXdgOpenAsOneArgument()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        FakeXdgOpen desktop;
        // Accepted means a result above 32.
        QVERIFY(open(expand(link)) > 32);
        // xdg-open runs on its own, so QTRY polls until its call appears.
        QTRY_COMPARE(desktop.calls().size(), 1);
        QCOMPARE(desktop.calls().first(),
                 QStringList{QString(expected).replace(u"%APP%"_s, m_app)});
        QVERIFY(m_boxes->boxes.empty());
        // Checked both in the folder and in the current directory, so no command in the name ran
        // anywhere.
        QVERIFY(!QFile::exists(m_folder->file(u"pwned"_s)));
        QVERIFY(!QFile::exists(u"pwned"_s));
    }

    void unsafeLinksAreRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        const QString runs = u"un programa, un guion o un lanzador"_s;
        const QString scheme = u"solo se abren direcciones web"_s;
        // Each reason is a substring the refusal text must contain.
        QTest::newRow("execute permission")
            << u"Documentos\\ejecutable.pdf"_s << u"permiso de ejecución"_s;
        QTest::newRow("symbolic link to a program")
            << u"Documentos\\atajo.pdf"_s << u"permiso de ejecución"_s;
        QTest::newRow("program content") << u"Documentos\\programa.pdf"_s << runs;
        QTest::newRow("script by its first line") << u"Documentos\\guion.txt"_s << runs;
        QTest::newRow("script by its name") << u"Documentos\\instalar.sh"_s << runs;
        QTest::newRow("python by its name") << u"Documentos\\calculo.py"_s << runs;
        QTest::newRow("launcher by its name") << u"Documentos\\abrir.desktop"_s << runs;
        QTest::newRow("launcher by its content") << u"Documentos\\leeme.txt"_s << runs;
        QTest::newRow("Windows program") << u"Documentos\\setup.exe"_s << runs;
        QTest::newRow("Windows program as a picture") << u"Documentos\\foto.jpg"_s << runs;
        // A file URL to a script is refused just as its path is.
        QTest::newRow("file url to a script") << u"file://%APP%/Documentos/guion.txt"_s << runs;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << scheme;
        QTest::newRow("ftp") << u"ftp://example.org/guia.pdf"_s << scheme;
        QTest::newRow("data") << u"data:text/html,<script>alert(1)</script>"_s << scheme;
        QTest::newRow("smb") << u"smb://servidor/recursos/guia.pdf"_s << scheme;
        QTest::newRow("file url on another host")
            << u"file://servidor/recursos/guia.pdf"_s << scheme;
        QTest::newRow("missing document") << u"Documentos\\no-existe.pdf"_s << u"No se encuentra"_s;
        // A Windows drive letter is refused with a reason naming the drive.
        QTest::newRow("Windows drive") << u"C:\\Documentos\\guia.pdf"_s << u"unidad C:"_s;
        // "http:" without "//" has no host, so the address is invalid.
        QTest::newRow("web address without host") << u"http:guia.pdf"_s << u"no es válida"_s;
        // A device file is refused as not being a document.
        QTest::newRow("device") << u"/dev/zero"_s << u"no es un documento"_s;
        QTest::newRow("fifo") << u"Documentos\\tuberia.pdf"_s << u"no es un documento"_s;
        QTest::newRow("socket") << u"Documentos\\socket.pdf"_s << u"no es un documento"_s;
        // Launchers the desktop hands to another program to run (Java Web Start, Wine), and
        // kinds no card needs: only documents, pictures, sound, video and folders are opened.
        const QString onlyDocuments = u"solo se abren documentos, imágenes"_s;
        for (const char *name : {"lanzar.jnlp", "acceso.lnk", "app.hta", "cambios.reg", "sitio.url",
                                 "animacion.swf", "lanzador.pdf", "datos.xyz", "sin-extension"})
            QTest::addRow("a card may not open %s", name)
                << u"Documentos\\"_s + QString::fromUtf8(name) << onlyDocuments;
        QTest::newRow("file url to a launcher")
            << u"file://%APP%/Documentos/lanzar.jnlp"_s << onlyDocuments;
    }

    void unsafeLinksAreRefusedWithAReason()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        const QString given = expand(link);
        // desktopTarget is checked directly: no target, and a refusal carrying the reason.
        const tk::DesktopTarget target = tk::desktopTarget(given);
        QCOMPARE(target.target, QString());
        QVERIFY2(target.refusal.contains(reason), qPrintable(target.refusal));

        FakeXdgOpen desktop;
        // Through ShellExecute, the same link gives a result of 32 or less and one exclamation box
        // that names the reason and quotes the link.
        QVERIFY(open(given) <= 32);
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QVERIFY(m_boxes->boxes[0].prompt.contains(reason));
        QVERIFY(m_boxes->boxes[0].prompt.contains(given));
        QCOMPARE(m_boxes->boxes[0].buttons, int(tk::vbExclamation));
        // A later, harmless link is the only thing the desktop ever receives.
        const QString sentinel = u"https://example.org/despues"_s;
        QVERIFY(open(sentinel) > 32);
        // A single call, whose argument is the sentinel, shows that the refused link never reached
        // the desktop.
        QTRY_COMPARE(desktop.calls().size(), 1);
        QCOMPARE(desktop.calls().first(), QStringList{sentinel});
    }

    // What the desktop cannot take is refused before anything is looked up or started, with
    // the reason; the message shows the link's start, without its control characters.
    void linksTheDesktopCannotTakeAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        const QString address = u"https://example.org/?q="_s;
        const QString tooLong = u"no admite más de 131071"_s;
        const QString control = u"caracteres de control"_s;
        // The link is 131072 characters long, one past the limit.
        QTest::newRow("one byte more than one argument holds")
            << address + QString(131072 - address.size(), u'a') << tooLong;
        // 'ñ' takes two bytes in UTF-8: 23 plus 131072 bytes, though only 65559 characters, so the
        // limit is counted in bytes.
        QTest::newRow("long in bytes, not in characters")
            << address + QString(65536, u'ñ') << tooLong;
        QTest::newRow("bare www address grown past the limit")
            << u"www."_s + QString(131071 - 4, u'a') << tooLong;
        QTest::newRow("newline inside") << u"https://example.org/a\nb"_s << control;
        QTest::newRow("tab inside") << u"https://example.org/a\tb"_s << control;
        QTest::newRow("escape sequence") << u"https://example.org/\x1b[31m"_s << control;
        QTest::newRow("delete") << u"mailto:a@example.org\x7f"_s << control;
        // U+0085 is a C1 control character.
        QTest::newRow("C1 control") << u"https://example.org/\u0085x"_s << control;
        QTest::newRow("NUL") << u"https://example.org/a"_s + QChar(0) + u"b"_s << control;
        // The document exists, but the control check comes before the file is looked up.
        QTest::newRow("existing document named with a newline")
            << u"Documentos\\línea\nnueva.pdf"_s << control;
    }
    void linksTheDesktopCannotTakeAreRefusedAtOnce()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        FakeXdgOpen desktop;
        QVERIFY(open(link) <= 32);
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        const QString prompt = m_boxes->boxes[0].prompt;
        QVERIFY2(prompt.contains(reason), qPrintable(prompt.left(300)));
        // A huge link is shown only by its start, which keeps the prompt under 1000 characters.
        QVERIFY(prompt.size() < 1000);
        // No Other_Control character may reach the message.
        QVERIFY(std::none_of(prompt.begin(), prompt.end(),
                             [](QChar c) { return c.category() == QChar::Other_Control; }));
        const QString sentinel = u"https://example.org/despues"_s;
        QVERIFY(open(sentinel) > 32);
        QTRY_COMPARE(desktop.calls().size(), 1);
        QCOMPARE(desktop.calls().first(), QStringList{sentinel});
    }

    // With no descriptor free, neither the document nor the desktop's opener can be reached:
    // each message says so in Spanish, not that xdg-open is missing.
    void noFreeDescriptorIsToldAsSuch_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        QTest::newRow("document") << u"Documentos\\guia.pdf"_s
                                  << u"No se puede leer el documento «Documentos\\guia.pdf»: el "
                                     "programa tiene abiertos demasiados archivos (mensaje del "
                                     "sistema: «"_s;
        QTest::newRow("web address")
            << u"https://example.org"_s
            << u"no se ha podido poner en marcha xdg-open: el programa tiene abiertos demasiados "
               "archivos (mensaje del sistema: «"_s;
    }
    void noFreeDescriptorIsToldAsSuch()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        FakeXdgOpen desktop;
        int result = 0;
        {
            // Descriptors are exhausted only inside this block and given back when it ends.
            testing::DescriptorsExhausted exhausted;
            result = open(link);
        }
        QVERIFY(result <= 32);
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        QVERIFY2(m_boxes->boxes[0].prompt.contains(reason), qPrintable(m_boxes->boxes[0].prompt));
        // The message must blame the descriptors, not a missing xdg-open.
        QVERIFY(!m_boxes->boxes[0].prompt.contains(u"falta xdg-open"_s));
        // Once descriptors are free again, the same link is accepted.
        QVERIFY(open(link) > 32);
        QTRY_COMPARE(desktop.calls().size(), 1);
    }

    // xdg-open fails after the program has handed the link over: its answer is told, in
    // Spanish, saying what could not be opened and why.
    void aFailingDesktopIsToldWhy_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // Exit status 0 with no reason: no box may appear.
        QTest::newRow("opened") << u"https://example.org"_s << 0 << QString();
        // Statuses 3, 2 and 4 follow xdg-open's exit codes: no program for the type, file not
        // found, and action failed.
        QTest::newRow("no program for it")
            << u"Documentos\\guia.pdf"_s << 3
            << u"No se ha podido abrir «Documentos\\guia.pdf»: no hay en este equipo ningún "
               "programa que abra este tipo de archivo o de dirección."_s;
        QTest::newRow("file gone meanwhile")
            << u"Documentos\\guia.pdf"_s << 2
            << u"No se ha podido abrir «Documentos\\guia.pdf»: el archivo no existe."_s;
        QTest::newRow("its program failed")
            << u"https://example.org"_s << 4
            << u"No se ha podido abrir «https://example.org»: el programa que debía abrirlo no "
               "ha podido hacerlo."_s;
    }
    void aFailingDesktopIsToldWhy()
    {
        QFETCH(QString, link);
        QFETCH(int, status);
        QFETCH(QString, reason);
        FakeXdgOpen desktop(status);
        // ShellExecute reports acceptance before xdg-open exits, so its failure shows later as a
        // box, not as the result.
        QVERIFY(open(link) > 32);
        QVERIFY(m_boxes->boxes.empty());
        QTRY_COMPARE(desktop.calls().size(), 1);
        if (reason.isEmpty()) {
            // Waits 300 ms to give a late box time to appear.
            QTest::qWait(300);
            QVERIFY(m_boxes->boxes.empty());
            return;
        }
        // The box comes after xdg-open has exited, so QTRY waits for it.
        QTRY_COMPARE(m_boxes->boxes.size(), size_t(1));
        QCOMPARE(m_boxes->boxes[0].prompt, reason);
    }

    void missingXdgOpenIsReported()
    {
        QTemporaryDir empty;
        const QByteArray oldPath = qgetenv("PATH");
        // PATH points to an empty folder, so no xdg-open can be found; it is restored before any
        // check can return early.
        qputenv("PATH", empty.path().toUtf8());
        const int result = open(u"https://example.org"_s);
        qputenv("PATH", oldPath);
        QVERIFY(result <= 32);
        QCOMPARE(m_boxes->boxes.size(), size_t(1));
        // The message names xdg-open.
        QVERIFY(m_boxes->boxes[0].prompt.contains(u"xdg-open"_s));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
