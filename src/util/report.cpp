// The error channel's shared rules: the bounded message text and the
// question's result, whoever shows them.
#include "util/report.h"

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
    return askRetry && answer ? 1 : 0;
}

int showFatal(const char* format, const char* argument)
{
    return reportError(format, argument, 1, 0);
}

int askRetry(const char* format, const char* argument)
{
    return reportError(format, argument, 0, 1);
}
