// The Spanish collation from ICU: the collation SQLite sorts with, its compares and sort keys.
// The collator is built once, by the first thread that needs it.
#include "db/text/TextRules.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace db {

namespace {

// Blanks besides the space, which the collation's rules make equal to it.
constexpr char16_t kOtherBlanks[] = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// ICU's Spanish collator with numbers by value and punctuation and symbols shifted out of the
// way (ignored, case and accents still breaking ties). Shifting would take the blanks with
// them: they become letters before a instead, below which ICU has no room that it does not
// shift or number. Null when ICU could not make it.
const UCollator *buildSpanishCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::u16string rules;
    UCollator *spanish = ucol_open("es", &status);
    if (U_SUCCESS(status)) {
        int32_t length = 0;
        const UChar *tailoring = ucol_getRules(spanish, &length);
        rules.assign(tailoring, tailoring + length);
    }
    ucol_close(spanish);
    rules += u"&[before 1]a<' '";
    for (const char16_t blank : kOtherBlanks) {
        rules += u"='";
        rules += blank;
        rules += u'\'';
    }
    status = U_ZERO_ERROR;
    UParseError error;
    UCollator *c = ucol_openRules(rules.data(), int32_t(rules.size()), UCOL_ON, UCOL_TERTIARY,
                                  &error, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_UPPER_FIRST, &status); // "Café", "café"
    ucol_setMaxVariable(c, UCOL_REORDER_CODE_CURRENCY, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c; // lives as long as the program, like ICU's own data
}

// Built by the first thread that needs it, which the others wait for: reading a catalogue,
// that is the thread finding its distinct values, as it starts. Building the rules takes ICU
// 10 to 20 ms. Never destroyed: it outlives every handle, and each user takes a clone.
const UCollator *spanishCollator()
{
    static const UCollator *const built = buildSpanishCollator();
    return built;
}

// A collator of one's own; null only when ICU could not make one.
UCollator *newCollator()
{
    const UCollator *spanish = spanishCollator();
    if (!spanish)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_clone(spanish, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c;
}

// Appends the collator's key of a UTF-8 text, its NUL included, to out. belowMarks: a
// clone that skips ICU's normalization check, for texts it then reads the same (see
// SpanishSortKeys::append).
void appendSortKey(UCollator *collator, std::u16string &scratch, const char *utf8, int size,
                   Growable<unsigned char> &out, UCollator *belowMarks = nullptr)
{
    size = std::max(size, 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char top = size > 0 ? *std::max_element(bytes, bytes + size) : 0;
    // UTF-16, as ICU makes keys from; a byte that is not UTF-8 reads as U+FFFD, as the
    // collation reads it. ASCII, most of any title, is widened here.
    scratch.resize(std::size_t(size) + 1);
    int32_t length = size;
    if (top < 0x80) {
        std::copy(bytes, bytes + size, scratch.begin());
    } else {
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(scratch.data(), int32_t(scratch.size()), &length, utf8, size, 0xFFFD,
                             nullptr, &status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
    }
    // Below U+0300 (UTF-8 lead bytes below CC) every text is in the canonical form ICU checks
    // for, and the check costs it a third of the key.
    if (belowMarks && top < 0xCC)
        collator = belowMarks;
    // A key takes a few bytes a character: room for most at once, else as much as it says.
    int32_t room = 4 * length + 16;
    unsigned char *key = out.extend(std::size_t(room));
    int32_t written = ucol_getSortKey(collator, scratch.data(), length, key, room);
    if (written > room) {
        out.truncate(out.size() - std::size_t(room));
        room = written;
        key = out.extend(std::size_t(room));
        written = ucol_getSortKey(collator, scratch.data(), length, key, room);
    }
    if (written <= 0 || written > room)
        throw std::bad_alloc();
    out.truncate(out.size() - std::size_t(room - written));
}

// Whether a UTF-8 text holds a character from U+0640 on, whose lead bytes start at D9: the
// first digits other than ASCII's (Arabic-Indic) are there.
bool beyondArabic(const char *utf8, int size)
{
    return std::any_of(utf8, utf8 + size,
                       [](char b) { return static_cast<unsigned char>(b) >= 0xD9; });
}

int compareWith(UCollator *collator, const char *a, int na, const char *b, int nb)
{
    na = std::max(na, 0);
    nb = std::max(nb, 0);
    if (collator && (beyondArabic(a, na) || beyondArabic(b, nb))) {
        // ICU 72 compares numbers written in other digits than ASCII's ("٣", "५") otherwise
        // than their keys order them when it skips what two texts share; the keys are right.
        try {
            std::u16string scratch;
            Growable<unsigned char> ka, kb;
            appendSortKey(collator, scratch, a, na, ka);
            appendSortKey(collator, scratch, b, nb, kb);
            const int c = std::strcmp(reinterpret_cast<const char *>(ka.data()),
                                      reinterpret_cast<const char *>(kb.data()));
            return (c > 0) - (c < 0);
        } catch (const std::bad_alloc &) {
            // ICU's own compare then
        }
    }
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = ucol_strcollUTF8(collator, a, na, b, nb, &status);
        if (U_SUCCESS(status))
            return order;
    }
    // Without ICU the bytes decide, which still orders every text one way.
    const int c = std::min(na, nb) > 0 ? std::memcmp(a, b, std::size_t(std::min(na, nb))) : 0;
    return c != 0 ? c : (na > nb) - (na < nb);
}

// A handle's collator, made on its first compare: a handle is used by one thread at a time,
// a collator must be.
struct HandleCollator
{
    UCollator *collator = nullptr;
    bool made = false;
};

int collate(void *user, int na, const void *a, int nb, const void *b)
{
    auto *own = static_cast<HandleCollator *>(user);
    if (own && !own->made) {
        own->collator = newCollator();
        own->made = true;
    }
    return compareWith(own ? own->collator : nullptr, static_cast<const char *>(a), na,
                       static_cast<const char *>(b), nb);
}

void closeCollator(void *user)
{
    auto *own = static_cast<HandleCollator *>(user);
    ucol_close(own->collator);
    delete own;
}

} // namespace

void prepareSpanishCollation()
{
    spanishCollator();
}

SpanishSortKeys::SpanishSortKeys(bool primaryOnly)
    : m_collator(newCollator()), m_belowMarks(newCollator())
{
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(m_belowMarks, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
    if (primaryOnly && m_collator && m_belowMarks) {
        ucol_setStrength(m_collator, UCOL_PRIMARY);
        ucol_setStrength(m_belowMarks, UCOL_PRIMARY);
    }
    if (!m_collator || !m_belowMarks || U_FAILURE(status)) {
        ucol_close(m_collator);
        ucol_close(m_belowMarks);
        throw std::bad_alloc();
    }
}

SpanishSortKeys::~SpanishSortKeys()
{
    ucol_close(m_collator);
    ucol_close(m_belowMarks);
}

void SpanishSortKeys::append(const char *utf8, int size, Growable<unsigned char> &out)
{
    appendSortKey(m_collator, m_text, utf8, size, out, m_belowMarks);
}

void installSpanishCollation(sqlite3 *handle)
{
    // Without a collator of its own the collation still orders, by the bytes.
    auto *own = new (std::nothrow) HandleCollator;
    sqlite3_create_collation_v2(handle, kSpanishCollation, SQLITE_UTF8, own, collate,
                                own ? closeCollator : nullptr);
}

} // namespace db
