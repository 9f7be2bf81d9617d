// The text rules every handle of the layer gets: LIKE without case and accents, the Spanish
// collation, and their parts for the card store.
#pragma once

#include "db/util/Growable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct UCollator;

namespace db {

// Name of the collation that orders text as a Spanish reader expects.
inline constexpr char kSpanishCollation[] = "ES";

// Registers on a handle the LIKE that ignores case and accents (wildcards % and _ only)
// and the Spanish collation. Every handle the db layer queries gets these.
void installTextRules(sqlite3 *handle);

// Registers the Spanish collation alone (installTextRules does it too).
void installSpanishCollation(sqlite3 *handle);

// Builds ICU's collator for the Spanish collation now, unless a thread already has: the first
// key or compare otherwise builds it, 10 to 20 ms, and other threads wait for it.
void prepareSpanishCollation();

// Makes the Spanish collation's sort keys: bytes whose order (as C strings, each ends in its
// only NUL) is the collation's. One per thread. Keys of the letters alone (primaryOnly) leave
// out case and accents, about half of the key's cost: texts whose keys then differ are in the
// collation's order; those of equal keys are told apart by whole keys.
class SpanishSortKeys
{
public:
    explicit SpanishSortKeys(bool primaryOnly = false);
    ~SpanishSortKeys();
    SpanishSortKeys(const SpanishSortKeys &) = delete;
    SpanishSortKeys &operator=(const SpanishSortKeys &) = delete;

    // Appends the key of a UTF-8 text, its NUL included, to out; throws std::bad_alloc.
    void append(const char *utf8, int size, Growable<unsigned char> &out);

private:
    UCollator *m_collator;
    UCollator *m_belowMarks; // the same, without normalization, for texts that need none
    std::u16string m_text;
};

// A LIKE pattern compiled once, for matching many texts exactly as the registered LIKE does
// (a non-Null pattern against a non-Null text; escape: the character that makes the next one
// literal, none when 0).
class LikeMatcher
{
public:
    LikeMatcher(const char *utf8, int size, char32_t escape = 0);
    ~LikeMatcher();
    LikeMatcher(LikeMatcher &&) noexcept;
    LikeMatcher &operator=(LikeMatcher &&) noexcept;
    bool matches(const char *utf8, int size) const;
    // The same, over a text already folded by foldForMatching.
    bool matchesFolded(const char *folded, std::size_t size) const;
    // The same over count texts folded end to end, text v ending at ends[v]: verdicts[v] is
    // set to 1 or 0. A word between % is found by one search through them all, where a call
    // per text would cost more than the search itself.
    void matchFoldedRun(const char *folded, const std::uint32_t *ends, std::size_t count,
                        std::int8_t *verdicts) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

// Appends to out what LIKE compares of a UTF-8 text: its keys (see like::foldText), each
// written as UTF-8, so that a text is folded once and matched many times.
void foldForMatching(const char *utf8, int size, std::string &out);

// What LIKE compares: texts and patterns folded into keys (case, accents and compatibility
// forms gone, ñ kept), the pattern's wildcards as markers. Open so that a plain matcher can
// check the real one.
namespace like {
inline constexpr char32_t kAnyRun = 0xFFFFFFFF; // %, consecutive ones as one
inline constexpr char32_t kAnyOne = 0xFFFFFFFE; // _
std::vector<char32_t> foldPattern(const char *utf8, int size, char32_t escape = 0);
std::vector<char32_t> foldText(const char *utf8, int size);
} // namespace like

} // namespace db
