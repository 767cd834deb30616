// The test programs' entry: reports reach the screen as at the program's own
// start, in message boxes, so that tests answer them from outside as a user does.
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "program/identity.h"
#include "ui/message_box.h"
#include "web/fetcher.h"

int main(int argc, char** argv)
{
    useMessageBoxes();
    useBuiltInHosts(builtInSite, builtInHome);
    useRequestBounds(requestBounds);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
