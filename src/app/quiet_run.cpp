// The silent run's error display. A locked file's question is answered
// Cancel, which leaves the tool as it was (the staged swap is undone) and
// unrecorded, so the next run tries it again; nobody had to say so.
#include "app/quiet_run.h"

#include <string>
#include <vector>

#include "ui/message_box.h"
#include "util/log.h"
#include "util/report.h"

namespace {

std::vector<std::string> deferred;  // log only: time will mend them
std::vector<std::string> failures;  // for the closing box

// The text on one line: a box's line breaks would break the log's layout.
std::string oneLine(const char* text)
{
    std::string line;
    for (const char* c = text; *c; ++c)
        line += (*c == '\n' || *c == '\r') ? ' ' : *c;
    return line;
}

void logNotes()
{
    if (deferred.empty() && failures.empty())
        return;
    logPrint("\r\nNot done in this run:\r\n", nullptr);
    for (const std::string& line : failures)
        logPrint("  %s\r\n", line.c_str());
    for (const std::string& line : deferred)
        logPrint("  %s (left as it was, tried again at the next run)\r\n", line.c_str());
}

int quietReport(const char* text, int fatal, int askRetry)
{
    if (askRetry) {
        deferred.push_back(oneLine(text));
        return 0;
    }
    if (fatal) {
        logNotes();
        deferred.clear();
        failures.clear();
        logPrint("%s\r\n", oneLine(text).c_str());
        return showErrorBox(text, fatal, 0);
    }
    // The same failure twice (one cause, several tools) is listed once.
    std::string line = oneLine(text);
    for (const std::string& known : failures)
        if (known == line)
            return 0;
    failures.push_back(line);
    return 0;
}

}  // namespace

void useQuietReports()
{
    setErrorDisplay(&quietReport);
}

int finishQuietReports()
{
    int any = !deferred.empty() || !failures.empty();
    logNotes();
    if (!failures.empty()) {
        std::string text = "Pellido could not do everything it was asked to at this login:\n";
        for (const std::string& line : failures)
            text += "\n" + line;
        // Cut like any report: the first failures still show.
        if (text.size() > 1000)
            text = text.substr(0, 1000) + "\n...";
        showErrorBox(text.c_str(), 0, 0);
    }
    deferred.clear();
    failures.clear();
    return any;
}
