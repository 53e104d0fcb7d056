// The rule that ends a wait on the window system (platform/process/window_waits.h),
// on facts with their times given: a closed connection is the lost display; a
// stop request the program cannot take ends it by the signal a second after
// it was seen; a window destroyed from outside ends a wait of the start or
// the shutdown that lasts a second as its close request; such a wait has a
// deadline of 5 s, the frame loop's none.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/process/window_waits.h"
#include "testkit/row_name.h"

namespace {

using window_waits::Verdict;
using window_waits::WaitFacts;

constexpr int64_t Ms = 1'000'000;

struct JudgeCase {
    const char* name;
    WaitFacts facts;
    Verdict verdict;
};
void PrintTo(const JudgeCase& row, std::ostream* out) { *out << row.name; }

class WaitRule : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(WaitRule, EndsTheWaitOnlyWhereItCannotEndItself) {
    EXPECT_EQ(window_waits::Judge(GetParam().facts), GetParam().verdict);
}

WaitFacts at(int64_t nowMs, bool running = false) {
    WaitFacts facts;
    facts.started = 1000 * Ms;
    facts.now = facts.started + nowMs * Ms;
    facts.running = running;
    return facts;
}
WaitFacts withRequest(WaitFacts facts, int64_t seenMs, bool atStart = false) {
    facts.request = SIGTERM;
    facts.requestSeen = facts.started + seenMs * Ms;
    if (atStart) facts.requestAtStart = SIGTERM;
    return facts;
}
WaitFacts closed(WaitFacts facts) {
    facts.connectionClosed = true;
    return facts;
}
WaitFacts windowGone(WaitFacts facts) {
    facts.windowClosed = true;
    return facts;
}

const JudgeCase JudgeCases[] = {
    {"StartWaitWithinItsDeadline", at(4999), Verdict::KeepWaiting},
    {"StartWaitAtItsDeadline", at(5000), Verdict::PastDeadline},
    {"FrameLoopWaitHasNoDeadline", at(600'000, true), Verdict::KeepWaiting},
    {"ClosedConnectionAtOnce", closed(at(0)), Verdict::LostDisplay},
    {"ClosedConnectionInTheFrameLoop", closed(at(10, true)), Verdict::LostDisplay},
    {"ClosedConnectionBeforeAnyRequest", closed(withRequest(at(3000), 0)), Verdict::LostDisplay},
    {"RequestDuringTheWaitWithinItsSecond", withRequest(at(1999), 1000), Verdict::KeepWaiting},
    {"RequestDuringTheWaitAfterItsSecond", withRequest(at(2000), 1000), Verdict::EndBySignal},
    {"RequestSecondWinsOverTheDeadline", withRequest(at(5500), 4000), Verdict::EndBySignal},
    {"RequestInTheFrameLoopAfterItsSecond", withRequest(at(1000, true), 0, true), Verdict::EndBySignal},
    {"RequestInTheFrameLoopWithinItsSecond", withRequest(at(999, true), 0, true), Verdict::KeepWaiting},
    {"RequestFromBeforeTheStartWaitIsLeftToThePump", withRequest(at(4000), 0, true), Verdict::KeepWaiting},
    {"RequestFromBeforeTheStartWaitMeetsItsDeadline", withRequest(at(5000), 0, true), Verdict::PastDeadline},
    {"WindowGoneWithinTheSecond", windowGone(at(999)), Verdict::KeepWaiting},
    {"WindowGoneAfterTheSecond", windowGone(at(1000)), Verdict::WindowClosed},
    {"WindowGoneInTheFrameLoopIsThePumpsToTake", windowGone(at(60'000, true)), Verdict::KeepWaiting},
    {"ClosedConnectionBeforeTheWindowGone", closed(windowGone(at(2000))), Verdict::LostDisplay},
};

INSTANTIATE_TEST_SUITE_P(Waits, WaitRule, ::testing::ValuesIn(JudgeCases), RowName{});

} // namespace
