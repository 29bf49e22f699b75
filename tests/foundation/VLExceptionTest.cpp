/*
 * Checks that an exception carries its code and a message string that copies share instead of
 * duplicating, and that both survive a throw by value.
 */
#include "foundation/VLException.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(VLException, CopiesShareOneMessage)
{
    // A null text still yields a message object, of length zero, so callers can dereference it.
    const VLException original(kErrorFileNotFound, nullptr);
    EXPECT_EQ(original.getCode(), 16);
    EXPECT_EQ(original.getMessage()->length(), 0);

    const VLException copy(original);
    EXPECT_EQ(copy.getCode(), 16);
    EXPECT_EQ(copy.getMessage().get(), original.getMessage().get());
    // The two exceptions and the pointer just returned hold the one string.
    EXPECT_EQ(copy.getMessage().useCount(), 3);
}

TEST(VLException, ThrownByValueKeepsCodeAndText)
{
    try
    {
        throw VLException(kErrorMalformedData, "Error:  bad patch");
    }
    catch (const VLException& caught)
    {
        EXPECT_EQ(caught.getCode(), 9);
        EXPECT_TRUE(caught.getMessage()->equals("Error:  bad patch"));
        return;
    }
    FAIL() << "nothing caught";
}
