// The phoneme tables are ready before anything asks: the first look-up of a process, made on an
// audio thread when a voice starts, makes no heap call. Its own program, counting every heap call
// (not run under the sanitizers, which bring their own allocator).
#include <gtest/gtest.h>

#include "phonetics/phoneme.h"
#include "tests/support/counting_allocator.h"

namespace zelvar {
namespace {

TEST(PhonemeTables, FirstLookUpOfTheProcessMakesNoHeapCall) {
    unsigned id = 0, fold = 0;
    int subtype = -1;
    const long calls = heapCallsOnFreshThread([&] {
        id = xsampa2IDVAR(makePhonemeCode("Q"), subtype);
        fold = static_cast<unsigned>(phonemeFoldTable().size());
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(id, 23u);
    EXPECT_EQ(subtype, 1);
    EXPECT_EQ(fold, 108u);
}

} // namespace
} // namespace zelvar
