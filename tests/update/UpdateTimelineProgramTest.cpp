// The timeline the benchmarks read from the instrument's trace: a whole update in virtual time,
// the instrument answering at once, so each phase holds exactly its transfers and its
// prescribed waits.
#include <gtest/gtest.h>

#include "sim/UpdateTimeline.h"
#include "tests/support/HeadlessProgram.h"

namespace zrflash::test {
namespace {

TEST(UpdateTimeline, SplitsAWholeUpdateIntoItsPhases) {
    HeadlessProgram program;
    auto instrument = program.Plug(sim::InstrumentBuilder().Model12().Version("C1.28"));
    instrument->SetClock([&program] { return static_cast<double>(program.clock.NowMs()); });
    ASSERT_TRUE(program.Start());
    program.RunFor(1100);
    // Before the update the trace holds only polls: no timeline.
    EXPECT_FALSE(sim::TimelineOf(instrument->Trace()).has_value());
    ASSERT_TRUE(program.Window().Click("B1"));
    ASSERT_TRUE(program.gui.RunUntil(
        [&] { return !program.Log().empty() && program.Log().back() == u"Процесс завершен успешно !!"; }, 60'000));

    const auto timeline = sim::TimelineOf(instrument->Trace());
    ASSERT_TRUE(timeline.has_value());
    // 2,048 reads of three transfers; the mark's write and its status; 3,584 chunks and 224
    // commits of two transfers; the finalisation's seven writes.
    EXPECT_EQ(timeline->backup.transfers, 6144);
    EXPECT_EQ(timeline->mark.transfers, 2);
    EXPECT_EQ(timeline->upload.transfers, 7616);
    EXPECT_EQ(timeline->finalisation.transfers, 14);
    EXPECT_EQ(timeline->chunks, 3584);
    // The backup waits for nothing; the mark's write pauses 5 ms and the first tick comes 2 ms
    // later; the finalisation's writes pause 5 ms each, the version text's characters 20 ms.
    EXPECT_DOUBLE_EQ(timeline->backup.Ms(), 0);
    EXPECT_DOUBLE_EQ(timeline->mark.Ms(), 7);
    EXPECT_DOUBLE_EQ(timeline->finalisation.Ms(), 130);
    // Every tick without a commit is the 2 ms timer alone, two transfers each.
    ASSERT_EQ(timeline->tickPeriodsMs.size(), 3360u);
    const auto ticks = sim::StatisticsOf(timeline->tickPeriodsMs);
    EXPECT_DOUBLE_EQ(ticks.meanMs, 2);
    EXPECT_DOUBLE_EQ(ticks.maxMs, 2);
    EXPECT_DOUBLE_EQ(timeline->transfersPerTick, 2);
}

}  // namespace
}  // namespace zrflash::test
