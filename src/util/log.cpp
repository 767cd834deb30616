// The log channel: one function for every line, the log file and the display
// behind it.
#include "util/log.h"

#include <string>

#include "util/run_log.h"
#include "util/text.h"

namespace {

const LogDisplay* logDisplay = nullptr;
// Text printed before a display was set, handed to the first one.
std::string earlyLog;

}  // namespace

void setLogDisplay(const LogDisplay* display)
{
    logDisplay = display;
    if (logDisplay && !earlyLog.empty()) {
        logDisplay->show(earlyLog.c_str());
        earlyLog.clear();
    }
}

int logPrint(const char* format, const char* argument)
{
    char text[1024];
    formatText(text, format, argument);
    writeRunLog(text);  // the log file keeps what a hidden window never shows
    if (logDisplay)
        logDisplay->show(text);
    else
        earlyLog += text;
    return 1;
}

void revealProgressWindow()
{
    if (logDisplay)
        logDisplay->reveal();
}

void showDownloadProgress(long long received, long long length)
{
    if (logDisplay)
        logDisplay->downloadProgress(received, length);
}

int cancelRequested()
{
    return logDisplay ? logDisplay->cancelled() : 0;
}
