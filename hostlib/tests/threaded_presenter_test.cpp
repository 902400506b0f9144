// The engine's threaded adapter: the worker runs the wizard and hands each
// page over as a copy; another thread answers it, an answer to an older
// page or one the page does not offer is refused, and a stop request while
// the worker waits for an answer ends the run within a second with nothing
// sent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "hostlib/core/stop_request.h"
#include "hostlib/run/threaded_presenter.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Choice;
using vorl::host::PageView;
using vorl::host::Phase;
using vorl::host::Snapshot;
using vorl::host::ThreadedPresenter;
using Posted = ThreadedPresenter::Posted;

class Threaded : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = vorl::test::loadPlugin();
        session = std::make_unique<vorl::host::Session>(*plugin);
        vorl::host::Error error;
        ASSERT_TRUE(session->start(0, vorl::host::defaultResources(), &error)) << error.message;
        setup.session = session.get();
        setup.target = {vorl::host::outputKindNamed("file"), dir / "job.prn", "", "", ""};
        // The end names the output the run opened.
        setup.dress = [](const vorl::host::OutputTarget &target) {
            ThreadedPresenter::Dressing dressing;
            dressing.end = [target](const vorl::host::RunEnd &end, const std::vector<std::string> &) {
                return vorl::host::EndReport{
                    target.path, end.done ? "done" : "stopped", end.error.message, !end.done, {}};
            };
            return dressing;
        };
        worker = std::thread([this] { vorl::host::runThreadedWizards(setup, presenter); });
    }
    void TearDown() override {
        presenter.shutDown();
        worker.join();
        vorl::host::clearStopRequest();
    }

    // Waits (at most ten seconds) for the worker to wait at a page other than
    // the one of sequence `after`.
    Snapshot pageAfter(uint64_t after) {
        for (int i = 0; i < 100; ++i) {
            const Snapshot now = presenter.snapshot();
            if (now.phase == Phase::page && now.sequence != after) return now;
            presenter.waitForChange(now.sequence, std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no page";
        return {};
    }
    // The answer that clicks the button labelled so on the copy.
    static ThreadedPresenter::AnswerReader click(const std::string &label) {
        return [label](const PageView &view) -> std::optional<Choice> {
            Choice choice{view.button, view.radio, {}};
            for (const PageView::Picker &picker : view.pickers) choice.pickers.push_back(picker.value);
            for (size_t i = 0; i < view.buttons.size(); ++i) {
                if (view.buttons[i] == label) choice.button = static_cast<int32_t>(i);
            }
            return choice;
        };
    }
    std::optional<vorl::host::EndReport> endOf(const std::string &owner) {
        for (int i = 0; i < 100 && !presenter.endOf(owner); ++i) {
            presenter.waitForChange(presenter.snapshot().sequence, std::chrono::milliseconds(100));
        }
        return presenter.endOf(owner);
    }
    static off_t sizeOf(const std::string &path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }

    vorl::test::TempDir dir;
    std::unique_ptr<vorl::host::Plugin> plugin;
    std::unique_ptr<vorl::host::Session> session;
    vorl::host::ThreadedSetup setup;
    ThreadedPresenter presenter{"stopped by the host"};
    std::thread worker;
};

TEST_F(Threaded, PagesAreAnsweredFromAnotherThreadAndOldOrForeignAnswersRefused) {
    uint64_t started = 0;
    ASSERT_TRUE(presenter.start("a", 1, &started));
    const Snapshot first = pageAfter(0);
    ASSERT_TRUE(first.view.has_value());
    EXPECT_EQ(first.view->commandId, 1);
    EXPECT_EQ(presenter.answer("b", first.sequence, click("Print")), Posted::notOwner);
    EXPECT_EQ(presenter.answer("a", first.sequence - 1, click("Print")), Posted::stale);
    // Indexes the copy does not offer: no click.
    const auto beyond = [](const PageView &view) -> std::optional<Choice> {
        return Choice{static_cast<int32_t>(view.buttons.size()), 0, {}};
    };
    EXPECT_EQ(presenter.answer("a", first.sequence, beyond), Posted::invalid);
    ASSERT_EQ(presenter.answer("a", first.sequence, click("Print")), Posted::accepted);
    // The answered page cannot be answered twice.
    EXPECT_EQ(presenter.answer("a", first.sequence, click("Print")), Posted::stale);
    const Snapshot result = pageAfter(first.sequence);
    ASSERT_TRUE(result.view.has_value());
    EXPECT_EQ(result.view->step, 2);
    ASSERT_EQ(presenter.answer("a", result.sequence, click("Finish")), Posted::accepted);
    const std::optional<vorl::host::EndReport> end = endOf("a");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->headline, "done") << end->detail;
    EXPECT_GT(sizeOf(dir / "job.prn"), 0);
}

TEST_F(Threaded, AStopRequestWhileWaitingForAnAnswerEndsTheRunWithinASecond) {
    uint64_t started = 0;
    ASSERT_TRUE(presenter.start("a", 1, &started));
    pageAfter(0);
    const auto asked = std::chrono::steady_clock::now();
    vorl::host::requestStop();
    const std::optional<vorl::host::EndReport> end = endOf("a");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->headline, "stopped");
    EXPECT_NE(end->detail.find("nothing was sent"), std::string::npos) << end->detail;
    EXPECT_LE(sizeOf(dir / "job.prn"), 0);  // never created, or nothing in it
}

// An output chosen between wizards is the one the next wizard opens (and
// its dressing words); while a wizard runs, none can be chosen and the
// run keeps the one it opened.
TEST_F(Threaded, AnOutputChosenBetweenWizardsIsTheNextOnesOnly) {
    const auto runNozzleCheck = [&](const std::string &owner) {
        uint64_t started = 0;
        EXPECT_TRUE(presenter.start(owner, 1, &started));
        const Snapshot first = pageAfter(0);
        uint64_t ignored = 0;
        EXPECT_FALSE(
            presenter.chooseTarget({vorl::host::outputKindNamed("file"), dir / "late.prn", "", "", ""}, &ignored));
        EXPECT_EQ(presenter.answer(owner, first.sequence, click("Print")), Posted::accepted);
        const Snapshot result = pageAfter(first.sequence);
        EXPECT_EQ(presenter.answer(owner, result.sequence, click("Finish")), Posted::accepted);
        return endOf(owner);
    };
    const std::optional<vorl::host::EndReport> before = runNozzleCheck("a");
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->command, dir / "job.prn");
    const off_t firstJob = sizeOf(dir / "job.prn");
    ASSERT_GT(firstJob, 0);

    uint64_t sequence = 0;
    ASSERT_TRUE(
        presenter.chooseTarget({vorl::host::outputKindNamed("file"), dir / "chosen.prn", "", "", ""}, &sequence));
    ASSERT_TRUE(presenter.chosenTarget().has_value());
    const std::optional<vorl::host::EndReport> after = runNozzleCheck("b");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->headline, "done") << after->detail;
    EXPECT_EQ(after->command, dir / "chosen.prn");
    EXPECT_EQ(sizeOf(dir / "chosen.prn"), firstJob);
    EXPECT_EQ(sizeOf(dir / "job.prn"), firstJob);  // nothing more went to the first
    EXPECT_EQ(sizeOf(dir / "late.prn"), -1);
    presenter.shutDown();
    EXPECT_FALSE(
        presenter.chooseTarget({vorl::host::outputKindNamed("file"), dir / "late.prn", "", "", ""}, &sequence));
}

}  // namespace
