// Loads a fresh copy of the built plug-in for each test (so page records
// start at their initial values) and drives it through the test host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/expected_jobs.h"
#include "hostlib/session/plugin.h"
#include "tests/support/test_host.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        vorl::test::host().reset();
        plugin = vorl::test::loadPlugin();
    }

    void TearDown() override {
        plugin->release();
        EXPECT_TRUE(vorl::test::host().allocator.live.empty()) << "blocks not returned";
        EXPECT_TRUE(vorl::test::host().allocator.badFrees.empty()) << "blocks freed twice or never allocated";
        EXPECT_EQ(vorl::test::host().files.openHandles(), 0) << "resource handles left open";
        plugin.reset();
        vorl::test::host().reset();
    }

    vorl::test::TestHost &host() { return vorl::test::host(); }

    int32_t initialize(int32_t language = 0) {
        const HostServices services = vorl::test::TestHost::services();
        return plugin->initialize("test host", &services, language);
    }

    // Initializes, sets the given slots and fetches the list.
    void start(int32_t language = 0, const std::vector<std::pair<int32_t, std::string>> &slots = {}) {
        ASSERT_EQ(initialize(language), RESULT_OK);
        for (const auto &[slot, path] : slots) ASSERT_EQ(plugin->setResource(slot, path.c_str()), RESULT_OK);
        ASSERT_EQ(plugin->getCommandList(&count, list.data()), RESULT_OK);
    }

    Parameter *firstPage(int index) { return list[index]->parameter; }

    // Clicks button on page; the printer's record is cleared first.
    Parameter *click(Parameter *page, int32_t button, int32_t &status) {
        host().printer.calls.clear();
        host().printer.received.clear();
        host().printer.callCount = 0;
        page->selectedButton = button;
        return plugin->performCommand(vorl::test::TestHost::writeCallback(), page, &status);
    }

    std::vector<std::vector<uint8_t>> writes() const { return vorl::test::host().printer.writes(); }

    std::unique_ptr<vorl::host::Plugin> plugin;
    int32_t count = 0;
    vorl::host::CommandList list{};
};
