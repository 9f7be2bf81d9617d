#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace db {

// Name of the collation that orders text as a Spanish reader expects.
inline constexpr char kSpanishCollation[] = "ES";

// Registers on a handle the LIKE that ignores case and accents (wildcards % and _ only)
// and the Spanish collation. Every handle the db layer queries gets these.
void installTextRules(sqlite3 *handle);

// The Spanish collation's order of two UTF-8 texts: negative, zero or positive.
int compareSpanish(const char *a, int aSize, const char *b, int bSize);

// A summary of a text's start for sorting many texts: when two summaries differ, their order
// is the collation's order of the texts; when they are equal, only the collation can tell.
// from: where to start, in bytes, for texts whose summaries so far are equal and each
// continues (see below); moved past the characters summarised, where the next one starts.
std::uint64_t spanishSortPrefix(const char *utf8, int size, int *from = nullptr);
// Whether equal summaries of this value can be told apart by those of the next level: all of
// its characters were blanks, the letters a to z with ñ or whole numbers, and the text went on.
bool spanishSortPrefixContinues(std::uint64_t prefix);

// A LIKE pattern compiled once, for matching many texts exactly as the registered LIKE does
// (a non-Null pattern against a non-Null text, no escape).
class LikeMatcher
{
public:
    LikeMatcher(const char *utf8, int size);
    ~LikeMatcher();
    LikeMatcher(LikeMatcher &&) noexcept;
    LikeMatcher &operator=(LikeMatcher &&) noexcept;
    bool matches(const char *utf8, int size) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

// Bytes whose order (memcmp, then the shorter first) is the Spanish collation's order of the
// UTF-8 texts they stand for: computed once per text, they sort it with plain comparisons.
std::string spanishSortKey(const char *utf8, int size);

// What LIKE compares: texts and patterns folded into keys (case and accents gone, ñ kept),
// the pattern's wildcards as markers. Open so that a plain matcher can check the real one.
namespace like {
inline constexpr char32_t kAnyRun = 0xFFFFFFFF; // %, consecutive ones as one
inline constexpr char32_t kAnyOne = 0xFFFFFFFE; // _
std::vector<char32_t> foldPattern(const char *utf8, int size, char32_t escape = 0);
std::vector<char32_t> foldText(const char *utf8, int size);
} // namespace like

} // namespace db
