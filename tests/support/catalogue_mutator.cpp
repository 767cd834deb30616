// The catalogue mutator: a splitmix stream drives every choice.
#include "support/catalogue_mutator.h"

#include <cstdint>

namespace {

// Damages a catalogue text in a repeatable way: one build given the same arguments returns the
// same text. mutateCatalogue seeds a Stream, picks entries from the mutations table and lets each
// edit the text in place, so a later one works on what an earlier one left. The line-based edits
// split the text, change some lines and join them again. Every draw advances the one shared state,
// so adding, removing or reordering a draw changes what existing seeds produce. Forbidden words
// are broken last, after all edits.
struct Stream {
    uint64_t state;

    // The state moves by a fixed step and a copy of it is scrambled, so neighbouring seeds still
    // give unlike numbers. The unsigned overflow is intended.
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns 0 to bound - 1. A bound of 0 gives 0 without advancing the state, so callers must
    // check for an empty container before using the result as an index.
    size_t below(size_t bound) { return bound ? static_cast<size_t>(next() % bound) : 0; }
    // chance(15) holds for the draws 0 to 14 out of 0 to 99.
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
};

const char* const keyWords[] = {"name", "source", "destination", "menu", "tip", "autostart",
                                "quicklaunch", "default", "Name", "NAME", "home", "", "x1", "name name"};

// Values that a careless or hostile catalogue could carry.
const char* const hostileValues[] = {
    "..", "..\\..\\outside", "../../outside", "C:\\outside", "C:outside", "\\\\server\\share\\x",
    "\\\\?\\C:\\outside", "\\\\.\\C:\\outside", "CON", "nul.txt", "COM1", "LPT1.exe", "a\\..\\..\\b",
    "a/./../../b", "%s%s%s%n", "", " ", "\t", ".", "...", " .. ", "dir\\", "\\", "/", "*", "?", "a:b",
    "<>|\"", "Y", "n", "\\n\\n\\n", "#", "=", "name=x", "source=y", "tool.exe\\..\\..\\x.exe",
    "\\Program Files", "%USERPROFILE%", "%TEMP%\\x", "C:\\Windows\\system32\\cmd.exe",
    // Folders of the good catalogue's tools in other spellings, above and below
    // them, and the staging folder: destinations that must not meet.
    "Abacus", "abacus\\bin", "ABACUS.", "/Abacus/", "Suite", "suite\\quill\\x", "Suite/Ink", "PELLIDO.STG\\x",
    "pellido.stg", "tools/a.zip", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "12",
    "-1", "dl.example", "https://dl.example:8443", "dl.example/path", "99999999999"};

// With anyByte the bytes run from 1 to 255: never a NUL, but possibly a newline, which breaks the
// line it is put in. Otherwise the text is a to z.
std::string randomText(Stream& random, size_t length, bool anyByte)
{
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i)
        text.push_back(anyByte ? static_cast<char>(1 + random.below(255))
                               : static_cast<char>('a' + random.below(26)));
    return text;
}

// "a\n\nb\n" gives "a", "" and "b": blank lines are kept, but a final newline adds no empty line.
// A CR stays part of its line, and empty text gives no lines at all.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Every line gets a newline, so text that lacked a final one gains it by being split and joined.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string hostileValue(Stream& random)
{
    size_t count = sizeof hostileValues / sizeof hostileValues[0];
    // About one value in seven is random text of 200 to 599 characters instead of a listed one.
    if (random.chance(15))
        return randomText(random, 200 + random.below(400), random.chance(50));
    return hostileValues[random.below(count)];
}

void longLine(Stream& random, std::string& text)
{
    static const size_t lengths[] = {510, 511, 512, 513, 1022, 1023, 5000, 70000};
    std::vector<std::string> lines = splitLines(text);
    // An empty text, which an earlier cut can leave, gets one line so that there is something to
    // pick below.
    if (lines.empty())
        lines.push_back("tip=");
    std::string& line = lines[random.below(lines.size())];
    size_t length = lengths[random.below(sizeof lengths / sizeof lengths[0])];
    // Pads to exactly the chosen length, not counting the newline: "tip=" with 511 gets 507
    // letters. A line already that long stays as it is.
    if (line.size() < length)
        line += randomText(random, length - line.size(), false);
    text = joinLines(lines);
}

// Both ends of the range are included: 0x80 to 0xFF is 128 values. Each byte gets a fresh
// position, and the + 1 lets it land after the last character.
void insertBytes(Stream& random, std::string& text, int low, int high, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        text.insert(text.begin() + static_cast<long>(random.below(text.size() + 1)),
                    static_cast<char>(low + static_cast<int>(random.below(static_cast<size_t>(high - low + 1)))));
}

void crOnly(Stream& random, std::string& text)
{
    // Half the time every newline is turned; otherwise each has an even chance, which leaves mixed
    // line ends.
    bool all = random.chance(50);
    for (char& c : text)
        if (c == '\n' && (all || random.chance(50)))
            c = '\r';
}

void keySoup(Stream& random, std::string& text)
{
    size_t words = sizeof keyWords / sizeof keyWords[0];
    std::vector<std::string> lines = splitLines(text);
    size_t count = 1 + random.below(20);
    for (size_t i = 0; i < count; ++i) {
        std::string line = random.chance(20) ? std::string(random.below(3), ' ') : std::string();
        size_t parts = 1 + random.below(3);
        // The words are joined without a separator, so two parts can give "namesource", a key that
        // is not in the list.
        for (size_t p = 0; p < parts; ++p)
            line += keyWords[random.below(words)];
        line += random.chance(80) ? (random.chance(50) ? "=" : " \t= ") : " ";
        line += random.chance(60) ? hostileValue(random) : std::string(keyWords[random.below(words)]);
        lines.insert(lines.begin() + static_cast<long>(random.below(lines.size() + 1)), line);
    }
    text = joinLines(lines);
}

void manyEntries(Stream& random, std::string& text)
{
    size_t count = 1000 + random.below(1500);
    std::vector<std::string> lines = splitLines(text);
    std::vector<std::string> names;
    // Only names already in the text are collected, so a repeated entry refers to a tool of the
    // incoming catalogue and not to one generated here.
    for (const std::string& line : lines)
        if (line.compare(0, 5, "name=") == 0)
            names.push_back(line.substr(5));
    std::string extra;
    for (size_t i = 0; i < count; ++i) {
        // Mostly new tools, now and then one more entry of a listed (installed) one.
        bool again = !names.empty() && random.chance(1);
        std::string name = again ? names[random.below(names.size())] : "tool" + std::to_string(i);
        extra += "name=" + name + "\nsource=tools/" + name + ".zip\ndestination=" + name + "\n";
        // The tip holds a backslash and an n as two characters, not a line break, so it stays on
        // one line.
        if (random.chance(30))
            extra += "menu=" + name + ".exe\ntip=Tool " + std::to_string(i) + "\\nsecond line\n";
    }
    text += extra;
}

void hostileValues_(Stream& random, std::string& text)
{
    std::vector<std::string> lines = splitLines(text);
    if (lines.empty())
        return;
    size_t count = 1 + random.below(4);
    for (size_t i = 0; i < count; ++i) {
        std::string& line = lines[random.below(lines.size())];
        // The key and its "=" stay, so the value arrives under a real key: "source=tools/a.zip"
        // can become "source=CON". A picked line without "=" uses up its turn unchanged.
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            line = line.substr(0, equals + 1) + hostileValue(random);
    }
    text = joinLines(lines);
}

// Keeps anything from nothing to the whole text, so the mutations that run after it must cope with
// an empty one.
void cut(Stream& random, std::string& text) { text.resize(random.below(text.size() + 1)); }

void flipBytes(Stream& random, std::string& text)
{
    size_t count = 1 + random.below(8);
    // Each turn flips a single bit. The same bit can be hit twice, which restores it.
    for (size_t i = 0; i < count && !text.empty(); ++i)
        text[random.below(text.size())] ^= static_cast<char>(1 << random.below(8));
}

void escapes(Stream& random, std::string& text)
{
    std::vector<std::string> lines = splitLines(text);
    if (lines.empty())
        return;
    std::string& line = lines[random.below(lines.size())];
    size_t count = 1 + random.below(300);
    for (size_t i = 0; i < count; ++i)
        line += random.chance(90) ? "\\n" : "\\";
    text = joinLines(lines);
}

// Swaps lines within a window of a few dozen, so entries lose their order
// without every one of thousands losing its source.
void shuffleLines(Stream& random, std::string& text)
{
    std::vector<std::string> lines = splitLines(text);
    // With 100 lines the start is 0 to 59 and the window is the 40 lines from there; with 40 lines
    // or fewer it is the whole text.
    size_t start = random.below(lines.size() > 40 ? lines.size() - 40 : 1);
    size_t end = start + 40 < lines.size() ? start + 40 : lines.size();
    // Works back from the end, swapping each line with one at or before it inside the window. An
    // empty text gives an empty window and no swap.
    for (size_t i = end; i > start + 1; --i)
        std::swap(lines[i - 1], lines[start + random.below(i - start)]);
    text = joinLines(lines);
}

// The function is a plain pointer, so a lambda in the table must not capture anything.
struct Mutation {
    const char* name;
    void (*apply)(Stream&, std::string&);
};

// A family number is a position in this table, so new entries belong at the end if existing
// numbers are to keep their meaning. Any change in size still alters the picks made by seed.
const Mutation mutations[] = {
    {"long-line", longLine},
    {"nul", [](Stream& r, std::string& t) { insertBytes(r, t, 0, 0, 1 + r.below(5)); }},
    {"cr-only", crOnly},
    {"8-bit", [](Stream& r, std::string& t) { insertBytes(r, t, 0x80, 0xFF, 1 + r.below(40)); }},
    {"key-soup", keySoup},
    {"many-entries", manyEntries},
    {"hostile-values", hostileValues_},
    {"cut", cut},
    {"flip", flipBytes},
    {"escapes", escapes},
    {"eof-mark", [](Stream& r, std::string& t) { insertBytes(r, t, 0x1A, 0x1A, 1); }},
    {"shuffle", shuffleLines},
    {"control", [](Stream& r, std::string& t) { insertBytes(r, t, 1, 31, 1 + r.below(10)); }},
};

// Breaks every occurrence of `word` by turning its second character into a digit.
void breakWord(std::string& text, const std::string& word)
{
    if (word.size() < 2)
        return;
    // "tool" becomes "t1ol": the length stays the same, so nothing else in the text moves.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        text[at + 1] = '1';
}

}  // namespace

size_t catalogueMutationFamilies() { return sizeof mutations / sizeof mutations[0]; }

std::string mutateCatalogue(const std::string& base, unsigned seed, const std::vector<std::string>& forbidden,
                            std::string* applied, int family)
{
    Stream random{0x5DEECE66Dull * (seed + 1)};
    std::string text = base;
    // A family of 0 or more applies that one mutation alone; a negative one applies one to three
    // random picks, which may repeat.
    size_t count = family >= 0 ? 1 : 1 + random.below(3);
    size_t kinds = catalogueMutationFamilies();
    if (applied)
        applied->clear();
    for (size_t i = 0; i < count; ++i) {
        // The table has 13 entries, so family 14 wraps to 1, which is "nul".
        const Mutation& mutation = mutations[family >= 0 ? static_cast<size_t>(family) % kinds : random.below(kinds)];
        mutation.apply(random, text);
        // The names are joined in the order applied, such as "cut+flip".
        if (applied)
            *applied += std::string(applied->empty() ? "" : "+") + mutation.name;
    }
    // Done after the mutations, so a forbidden word that one of them put together is broken as
    // well.
    for (const std::string& word : forbidden)
        breakWord(text, word);
    return text;
}
