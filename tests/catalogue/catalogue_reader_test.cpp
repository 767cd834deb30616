// The catalogue reader on its own: text in, entries, settings and refusals out,
// with no settings key, shortcut folder or message box involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_reader.h"

namespace {

std::string text(const char* field) { return field ? field : "~"; }

// name|source|destination|menu|tip|sha256|size; "~" for an absent text.
std::string fields(const ProgramEntry& entry)
{
    return text(entry.name) + "|" + text(entry.source) + "|" + text(entry.destination) + "|" + text(entry.menu) +
           "|" + text(entry.tip) + "|" + text(entry.sha256) + "|" + std::to_string(entry.size);
}

std::vector<std::string> entriesOf(const CatalogueReading& reading)
{
    std::vector<std::string> entries;
    for (const EntryPointer& entry : reading.entries)
        entries.push_back(fields(*entry));
    return entries;
}

// "line: message" for each refusal, the message with its argument.
std::vector<std::string> refusalsOf(const CatalogueReading& reading)
{
    std::vector<std::string> refusals;
    for (const CatalogueRefusal& refusal : reading.refusals) {
        std::string message = refusal.message;
        message.replace(message.find("%s"), 2, refusal.argument);
        refusals.push_back(std::to_string(refusal.line) + ": " + message);
    }
    return refusals;
}

}  // namespace

// An entry key is the word before "=", in any letter case: a word inside a
// value, or a longer word that holds a key, is no key. Tips that mention
// renaming or sources stay tips, and the archive is the one "source" names.
TEST(CatalogueReader, AnEntryKeyIsTheWordBeforeTheEqualsSign)
{
    const std::string entry = "name=Tool\nsource=tools/tool.zip\ndestination=Tool\n";
    const std::string hash(64, 'c');
    const std::string tool = "Tool|tools/tool.zip|Tool|";
    struct Case {
        const char* line;
        std::vector<std::string> entries;
        std::vector<std::string> refusals;
    } cases[] = {
        {"tip = Rename files in bulk", {tool + "~|Rename files in bulk|~|-1"}, {}},
        {"tip=Get the source code at example.org", {tool + "~|Get the source code at example.org|~|-1"}, {}},
        {"tip=Your name here", {tool + "~|Your name here|~|-1"}, {}},
        {"menu=rename.exe", {tool + "rename.exe|~|~|-1"}, {}},
        {"resource = other.zip", {tool + "~|~|~|-1"}, {}},
        {"sourcefile=other.zip", {tool + "~|~|~|-1"}, {}},
        {"names=Other", {tool + "~|~|~|-1"}, {}},
        {"tipsource=other.zip", {tool + "~|~|~|-1"}, {}},
        {"Source = other.zip", {"Tool|other.zip|Tool|~|~|~|-1"}, {}},
        {" \tSOURCE\t=other.zip", {"Tool|other.zip|Tool|~|~|~|-1"}, {}},
        {"DESTINATION=Elsewhere", {"Tool|tools/tool.zip|Elsewhere|~|~|~|-1"}, {}},
        {"Tip=Shown", {tool + "~|Shown|~|-1"}, {}},
        {"SHA256 = CCCC", {}, {"1: Program checksum or size is not valid, left out: Tool"}},
        {"Size=12", {tool + "~|~|~|12"}, {}},
        {"NAME=Second", {tool + "~|~|~|-1"}, {"4: No source defined for: Second"}},
        // Global keys keep their rule: they begin the line, in their case.
        {"sitesource=dl.example", {tool + "~|~|~|-1"}, {}},
    };
    for (const Case& c : cases) {
        CatalogueReading reading = readCatalogueText(entry + c.line + "\n");
        EXPECT_EQ(entriesOf(reading), c.entries) << c.line;
        EXPECT_EQ(refusalsOf(reading), c.refusals) << c.line;
    }
    CatalogueReading checked = readCatalogueText(entry + "Sha256=" + hash + "\n");
    ASSERT_EQ(checked.entries.size(), 1u);
    EXPECT_EQ(text(checked.entries[0]->sha256), hash);
    EXPECT_EQ(readCatalogueText("sitesource=dl.example\n").site, "dl.example");
}
