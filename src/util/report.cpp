// The error channel's shared rules: the bounded message text, the question's
// result and the end of the process after a fatal error, whoever shows them.
#include "util/report.h"

#include <cstdlib>

#include "util/text.h"

namespace {

ErrorDisplay errorDisplay = nullptr;

}  // namespace

void setErrorDisplay(ErrorDisplay display)
{
    errorDisplay = display;
}

int reportError(const char* format, const char* argument, int fatal, int askRetry)
{
    // A message longer than the buffer is cut; it still names what failed first.
    char text[512];
    formatText(text, format, argument);
    int answer = errorDisplay ? errorDisplay(text, fatal, askRetry) : 0;
    if (askRetry)
        return answer ? 1 : 0;
    if (fatal)
        exit(1);  // the one end of the process outside the entry point
    return 0;
}

void reportFatal(const char* format, const char* argument)
{
    reportError(format, argument, 1, 0);
    exit(1);  // reached only when a display returned anyway
}

int askRetry(const char* format, const char* argument)
{
    return reportError(format, argument, 0, 1);
}
