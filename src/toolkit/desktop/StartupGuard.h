// The program's start before its first window.
#pragma once

#include <QByteArray>

#include <optional>

// What stands between the program and the desktop before its first window: the toolkit's own
// failures at that point (no display to show windows on) end the program with a Spanish
// message on standard error and status 1, not an abort with the toolkit's advice in English.
namespace tk {

class StartupGuard
{
public:
    StartupGuard();
    ~StartupGuard() { started(); }
    StartupGuard(const StartupGuard &) = delete;
    StartupGuard &operator=(const StartupGuard &) = delete;

    // The application object exists: the toolkit's messages go their usual way again, the
    // ones held back meanwhile first.
    void started();

    // An environment variable replaced while the program starts, then put back as it was, so
    // that the programs the desktop starts for it see the user's own.
    class StandIn
    {
    public:
        ~StandIn() { putBack(); }
        void set(const char *name, const QByteArray &value);
        void putBack();
        bool isSet() const { return m_name != nullptr; }

    private:
        const char *m_name = nullptr;
        std::optional<QByteArray> m_previous;
    };

private:
    static void loadFontsWritingNothing();

    bool m_active = true;
    StandIn m_temporaryFolder;
};

inline constexpr auto NoDisplayMessage
    = "Orlaneva no puede abrir sus ventanas: no hay ninguna pantalla disponible (no se ha "
      "podido conectar con el servidor gráfico). Ábralo desde una sesión de escritorio.\n";

} // namespace tk
