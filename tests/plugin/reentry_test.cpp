// A host that calls the plug-in from inside one of its services or from
// inside the write callback (a GUI running its event loop in a blocking
// write) gets refusals that change nothing, and the running call goes on as
// if no such call had been made.
#include <functional>
#include <string>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

namespace {

using vorl::test::Service;

// What an outer call produced, as the host sees it.
struct Outcome {
    int32_t result = 0;
    // Pages are compared by address. That works because both runs of a case use the same loaded
    // plug-in, whose page records stay in place.
    const Parameter *page = nullptr;
    int32_t status = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::string> opened;
    int64_t allocations = 0;
    size_t events = 0;
    // Equality covers every field, so a field added here also becomes part of the comparison
    // between the undisturbed and the probed run.
    bool operator==(const Outcome &) const = default;
};

// The using declarations make protected fixture members public. The scenarios and startWithFiles
// reach them through a Reentry reference, which protected access would not allow.
class Reentry : public PluginTest {
public:
    using PluginTest::click;
    using PluginTest::count;
    using PluginTest::firstPage;
    using PluginTest::initialize;
    using PluginTest::list;
    using PluginTest::plugin;
    using PluginTest::start;

    // Sets up, calls armHere() just before the outer call, makes the call.
    using Scenario = std::function<Outcome(Reentry &, const std::function<void()> &armHere)>;

    Outcome finish(int32_t result, const Parameter *page = nullptr, int32_t status = 0) {
        // The hook is removed first, so later cleanup cannot set it off. In calls such as
        // finish(release()) the argument is evaluated before this body, so the outer call itself
        // still runs with the hook armed.
        host().onCall = nullptr;
        return {result,
                page,
                status,
                host().printer.received,
                host().files.openedPaths,
                host().allocator.allocations,
                host().allocator.events.size()};
    }

    // click clears the printer's record, so the bytes belong to the outer call alone. Opened paths
    // and allocation counts run from the last host reset and include the setup, which is the same
    // in both runs.
    Outcome clickOuter(Parameter *page, int32_t button, const std::function<void()> &armHere) {
        int32_t status = -1;
        armHere();
        Parameter *next = click(page, button, status);
        return finish(0, next, status);
    }

    // At the first call of the service, calls every entry point once.
    void probeAt(Service service) {
        host().onCall = [this, service](Service called) {
            // While the probe runs, any service call comes from an entry point that should have
            // been refused. It is counted before the guard below returns, and the guard also keeps
            // the probe from starting itself again.
            if (probing) ++hostCallsWhileProbing;
            if (called != service || probed || probing) return;
            probing = true;
            probeEveryEntryPoint();
            probing = false;
            // This is set only after the probe has finished, so later calls of the same service
            // pass through untouched.
            probed = true;
        };
    }

    void probeEveryEntryPoint() {
        int32_t major = 0;
        int32_t minor = 0;
        plugin->getVersion(&major, &minor);
        EXPECT_EQ(major, 2);
        EXPECT_EQ(minor, 0);

        // The arguments are valid on purpose. ERR_BAD_ARGUMENT is also the answer to bad
        // arguments, and here it can come only from the running call.
        const HostServices services = vorl::test::TestHost::services();
        int32_t innerCount = -5;
        vorl::host::CommandList innerList{};
        EXPECT_EQ(plugin->initialize("inner", &services, 3), ERR_BAD_ARGUMENT);
        EXPECT_EQ(plugin->setResource(2, "inner.prn"), ERR_BAD_ARGUMENT);
        EXPECT_EQ(plugin->setResource(4, "inner.bmp"), ERR_BAD_ARGUMENT);
        // This form needs no context, yet it is refused as well while another call runs. The -5
        // must survive both forms.
        EXPECT_EQ(plugin->getCommandList(&innerCount, nullptr), ERR_BAD_ARGUMENT);
        EXPECT_EQ(plugin->getCommandList(&innerCount, innerList.data()), ERR_BAD_ARGUMENT);
        EXPECT_EQ(innerCount, -5);
        for (CommandHandler *entry : innerList) EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(plugin->nozzleCheckInit(), 0);
        EXPECT_EQ(plugin->headCleaningInit(), 0);
        EXPECT_EQ(plugin->headAlignmentInit(), 0);

        int32_t status = 77;
        // In the nozzle check cases this is the page being performed and its button is already 1,
        // so the assignment does not disturb the outer call.
        nozzlePage->selectedButton = 1;  // "Print": it would send a whole job
        EXPECT_EQ(plugin->performCommand(vorl::test::TestHost::writeCallback(), nozzlePage, &status), nullptr);
        EXPECT_EQ(status, 77);
        EXPECT_EQ(plugin->release(), ERR_BAD_ARGUMENT);
    }

    bool probing = false;
    bool probed = false;
    int hostCallsWhileProbing = 0;
    Parameter *nozzlePage = nullptr;
};

// Starts with an English catalogue in slot 5 and the sheet data in slot 2.
void startWithFiles(Reentry &test, std::vector<std::pair<int32_t, std::string>> slots = {}) {
    vorl::test::host().files.put("vorl.cat", std::string("\"Cancel\"$\"Annuler\"$\"Abbrechen\"\n"));
    vorl::test::host().files.put("black.prn", std::vector<uint8_t>(3000, 0x5A));
    vorl::test::host().files.put("inner.prn", std::vector<uint8_t>(10, 0x11));
    // The two common slots go in front, so a scenario's own slots are set after them. Both files
    // must be stored before start, which opens the catalogue when it fetches the list.
    slots.insert(slots.begin(), {{VORL_SLOT_CATALOGUE, "vorl.cat"}, {VORL_SLOT_SHEET_BLACK, "black.prn"}});
    test.start(1, slots);
}

TEST_F(Reentry, EveryEntryPointButTheVersionIsRefusedInsideARunningCall) {
    const Scenario printNozzleCheck = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        return t.clickOuter(t.firstPage(0), 1, armHere);
    };
    const Scenario printBlackSheet = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        int32_t status = 0;
        Parameter *page = t.click(t.firstPage(2), 1, status);  // Next >
        page = t.click(page, 1, status);                       // Skip >>: the black sheet page
        return t.clickOuter(page, 2, armHere);                 // Print: streams slot 2
    };
    const Scenario fetchList = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        armHere();
        return t.finish(t.plugin->getCommandList(&t.count, t.list.data()));
    };
    const Scenario fetchListAfterImageChanged = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t, {{VORL_SLOT_SAMPLE_GOOD, "good.bmp"}});
        // The image still points to the first copy, so that copy is not freed here. This leaves a
        // free for the fetch below, and without it the case would never reach memFree.
        EXPECT_EQ(t.plugin->setResource(VORL_SLOT_SAMPLE_GOOD, "good2.bmp"), RESULT_OK);  // the old copy is still shown
        armHere();
        return t.finish(t.plugin->getCommandList(&t.count, t.list.data()));  // frees it
    };
    const Scenario setResourceAgain = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        armHere();
        // Slot 2 already holds "black.prn" and no image shows it, so this one call both allocates
        // the new copy and frees the old one. It serves two cases.
        return t.finish(t.plugin->setResource(2, "inner.prn"));
    };
    const Scenario release = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        armHere();
        return t.finish(t.plugin->release());
    };
    const Scenario initializeAgain = [](Reentry &t, const std::function<void()> &armHere) {
        startWithFiles(t);
        armHere();
        // The first context is still alive, so this call frees its blocks and allocates new ones,
        // which lets one scenario cover both services.
        return t.finish(t.initialize(2));
    };

    // The scenarios are held by reference, so the local lambdas above must outlive this table.
    const struct {
        const char *name;
        Service service;
        const Scenario &scenario;
    } cases[] = {
        {"write, nozzle check", Service::write, printNozzleCheck},
        {"clock, nozzle check", Service::getLocalTime, printNozzleCheck},
        {"write, black sheet", Service::write, printBlackSheet},
        {"open, black sheet", Service::resOpen, printBlackSheet},
        {"read, black sheet", Service::resRead, printBlackSheet},
        {"close, black sheet", Service::resClose, printBlackSheet},
        {"open, catalogue", Service::resOpen, fetchList},
        {"read, catalogue", Service::resRead, fetchList},
        {"close, catalogue", Service::resClose, fetchList},
        {"free, list frees an unshown image path", Service::memFree, fetchListAfterImageChanged},
        {"allocate, set resource", Service::memAlloc, setResourceAgain},
        {"free, set resource", Service::memFree, setResourceAgain},
        {"free, release", Service::memFree, release},
        {"free, second initialize", Service::memFree, initializeAgain},
        {"allocate, second initialize", Service::memAlloc, initializeAgain},
    };
    // Each case runs its scenario twice on the same plug-in: once with an empty arm function for
    // the baseline, once with the probe. The release and host reset between the runs give both the
    // same starting point.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome undisturbed = c.scenario(*this, [] {});
        // The probe needs a valid page even when the outer call is release or initialize. The
        // pointer taken from the first run stays good in the second, as page records survive a
        // release.
        nozzlePage = firstPage(0);
        // The release scenario has already dropped its context; releasing again is then harmless
        // and returns RESULT_OK.
        plugin->release();
        ASSERT_TRUE(host().allocator.live.empty());
        host().reset();

        probed = false;
        hostCallsWhileProbing = 0;
        // The hook is armed only when the scenario calls armHere, so service calls made during
        // setup cannot use up the single probe.
        const Outcome probedRun = c.scenario(*this, [&] { probeAt(c.service); });
        // Without this check a case whose service is never reached would pass without testing
        // anything.
        EXPECT_TRUE(probed) << "the service was never called";
        EXPECT_EQ(hostCallsWhileProbing, 0) << "a refused call reached the host";
        EXPECT_TRUE(probedRun == undisturbed) << "the running call was disturbed";
        // The blocks must go back before the host is reset, while the allocator still has them on
        // record.
        plugin->release();
        ASSERT_TRUE(host().allocator.live.empty());
        EXPECT_TRUE(host().allocator.badFrees.empty());
        host().reset();
    }
}

}  // namespace
