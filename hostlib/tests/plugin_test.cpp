// Loading the plug-in as every host does: a file that is not there and a
// library that lacks the entry points are refused with kind plugin and the
// reason; the built plug-in loads with every entry point and constant found.
#include <gtest/gtest.h>

#include <string>

#include "hostlib/session/plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::Plugin;

TEST(Plugin, WhatIsNotThePlugInIsRefusedWithTheReason) {
    const vorl::test::TempDir dir;
    struct Case {
        std::string path;
        std::string reason;  // within the message, after the path
    };
    const Case cases[] = {
        {dir / "libvorl.so", "No such file or directory"},
        // A real shared library, but not the plug-in.
        {"libm.so.6", "symbol not found: vorlGetVersion"},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_EQ(Plugin::load(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error.kind, ErrorKind::plugin) << c.path;
        const std::string lead = "cannot load the plug-in " + c.path + ": ";
        EXPECT_EQ(error.message.substr(0, lead.size()), lead);
        EXPECT_NE(error.message.find(c.reason, lead.size()), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
    }
    EXPECT_EQ(Plugin::load(cases[0].path, nullptr), nullptr);
}

TEST(Plugin, TheBuiltPlugInHasEveryEntryPointAndConstant) {
    Error error;
    const std::unique_ptr<Plugin> plugin = Plugin::load(vorl::test::pluginPath(), &error);
    ASSERT_NE(plugin, nullptr) << error.message;
    EXPECT_EQ(plugin->path(), vorl::test::pluginPath());
    EXPECT_NE(plugin->getVersion, nullptr);
    EXPECT_NE(plugin->initialize, nullptr);
    EXPECT_NE(plugin->setResource, nullptr);
    EXPECT_NE(plugin->getCommandList, nullptr);
    EXPECT_NE(plugin->performCommand, nullptr);
    EXPECT_NE(plugin->release, nullptr);
    EXPECT_NE(plugin->nozzleCheckInit, nullptr);
    EXPECT_NE(plugin->headCleaningInit, nullptr);
    EXPECT_NE(plugin->headAlignmentInit, nullptr);
    // Each constant read through its own symbol: a mix-up shows as a value.
    const std::pair<const uint8_t *, uint8_t> constants[] = {
        {plugin->esc, 0x1B}, {plugin->nul, 0x00}, {plugin->sp, 0x20}, {plugin->soh, 0x01}, {plugin->lf, 0x0A}};
    for (const auto &[constant, value] : constants) {
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(*constant, value);
    }
    int32_t major = -1, minor = -1;
    plugin->getVersion(&major, &minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
}

}  // namespace
