// The web wizard's pieces that decide what a request may do and what a page
// shows: Host matching against DNS rebinding, the --listen syntax, form
// decoding, answers checked against the page, and escaping of page text.
#include <gtest/gtest.h>

#include "apps/serve/html.h"
#include "apps/serve/http_request.h"
#include "apps/serve/listen_address.h"
#include "apps/serve/page_view.h"
#include "apps/serve/pages.h"

namespace vorl::serve {
namespace {

ListenAddress listenAt(const char *text) {
    const std::optional<ListenAddress> listen = parseListenAddress(text, nullptr);
    EXPECT_TRUE(listen.has_value()) << text;
    return listen.value_or(ListenAddress{});
}

TEST(ListenAddress, AcceptsIpAddressesOnly) {
    const struct {
        const char *text;
        bool ok;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8631", true, true},       {"127.0.0.2:0", true, true},     {"[::1]:8631", true, true},
        {"0.0.0.0:8631", true, false},        {"192.168.1.5:80", true, false}, {"localhost:8631", false, false},
        {"printer.local:8631", false, false}, {"127.0.0.1", false, false},     {"127.0.0.1:", false, false},
        {"127.0.0.1:65536", false, false},    {"127.0.0.1:-1", false, false},  {"::1:8631", false, false},
        {"[127.0.0.1]:80", false, false},     {"127.1:80", false, false},
    };
    for (const auto &c : cases) {
        host::Error error;
        const std::optional<ListenAddress> listen = parseListenAddress(c.text, &error);
        EXPECT_EQ(listen.has_value(), c.ok) << c.text;
        if (listen) {
            EXPECT_EQ(listen->loopback(), c.loopback) << c.text;
        } else {
            EXPECT_FALSE(error.message.empty()) << c.text;
        }
    }
}

TEST(HostHeader, OnlyTheListenAddressItselfOrAnIpLiteralOnAWildcard) {
    const ListenAddress loopback = listenAt("127.0.0.1:0");
    const ListenAddress v6 = listenAt("[::1]:0");
    const ListenAddress any = listenAt("0.0.0.0:8631");
    const struct {
        const ListenAddress &listen;
        const char *host;
        bool ok;
    } cases[] = {
        {loopback, "127.0.0.1:4000", true},
        {loopback, "localhost:4000", false},  // a name: could be rebound
        {loopback, "127.0.0.1:4001", false},
        {loopback, "127.0.0.1", false},
        {loopback, "evil.example:4000", false},
        {loopback, "127.0.0.1:4000.evil.example", false},
        {loopback, "", false},
        {v6, "[::1]:4000", true},
        {v6, "::1:4000", false},
        {any, "192.168.1.5:4000", true},
        {any, "[fe80::1]:4000", true},
        {any, "printer.local:4000", false},
        {any, "192.168.1.5:4001", false},
    };
    for (const auto &c : cases) EXPECT_EQ(hostMatches(c.listen, 4000, c.host), c.ok) << c.host;
}

TEST(Forms, DecodedOrRefusedWhole) {
    const std::optional<Fields> fields = parseUrlEncoded("a=1&b=x+y%2Fz&empty=&flag");
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->at("b"), "x y/z");
    EXPECT_EQ(fields->at("empty"), "");
    EXPECT_EQ(fields->at("flag"), "");
    for (const char *bad : {"a=%4", "a=%zz", "a=%", "button=1&button=2"}) EXPECT_FALSE(parseUrlEncoded(bad)) << bad;
    EXPECT_EQ(cookieValue("a=1; vorl_session=abc ; b=2", "vorl_session"), "abc");
    EXPECT_EQ(cookieValue("xvorl_session=abc", "vorl_session"), "");
}

PageView alignmentLikePage() {
    PageView view;
    view.commandName = "Print Head Alignment";
    view.message = "Look at the sheet.";
    view.pickers = {{"#1", 7, 4}, {"#2", 7, 2}};
    view.radios = {"A", "B"};
    view.radio = 1;
    view.buttons = {"Realignment", "Cancel", "Next >"};
    view.button = 2;
    return view;
}

TEST(Answers, OnlyWhatThePageOffers) {
    const PageView view = alignmentLikePage();
    const struct {
        const char *form;
        bool ok;
        int32_t button, radio, picker1, picker2;
    } cases[] = {
        {"button=2", true, 2, 1, 4, 2},  // what the form leaves out keeps the page's values
        {"button=0&radio=0&picker1=7&picker2=1", true, 0, 0, 7, 1},
        {"button=3", false, 0, 0, 0, 0},
        {"button=-1", false, 0, 0, 0, 0},
        {"button=", false, 0, 0, 0, 0},
        {"button=1x", false, 0, 0, 0, 0},
        {"radio=0", false, 0, 0, 0, 0},  // no button: no click
        {"button=2&radio=2", false, 0, 0, 0, 0},
        {"button=2&picker1=0", false, 0, 0, 0, 0},
        {"button=2&picker2=8", false, 0, 0, 0, 0},
        {"button=2&picker1=+4", false, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const std::optional<Answer> answer = readAnswer(view, parseUrlEncoded(c.form).value());
        ASSERT_EQ(answer.has_value(), c.ok) << c.form;
        if (!answer) continue;
        EXPECT_EQ(answer->button, c.button) << c.form;
        EXPECT_EQ(answer->radio, c.radio) << c.form;
        EXPECT_EQ(answer->pickers, (std::vector<int32_t>{c.picker1, c.picker2})) << c.form;
    }
}

TEST(Pages, PageTextNeverBecomesMarkup) {
    PageView view = alignmentLikePage();
    view.commandName = "<b>Align</b>";
    view.message = "First line <script>alert(1)</script>\nsecond \"line\" & 'more'\r\nthird\x1b[31m";
    view.buttons = {"<img src=x onerror=alert(1)>", "Cancel\"><script>", "Next >"};
    view.pickers[0].label = "\" autofocus onfocus=\"alert(1)";
    view.images = {{"Good<i>", ImageRef{4, 120, 80}}, {"Missing", std::nullopt}};
    const Chrome chrome{"ja\"", "Japanese", "the file <job>.prn", "the file <job>.prn", "token\"><script>"};
    const std::string html = wizardPage(chrome, view, 7);
    // The one script is the program's own.
    EXPECT_EQ(html.find("<script"), html.rfind("<script"));
    for (const char *raw : {"<script>", "<img src=x", "<b>", "<i>", "\" autofocus onfocus", "\x1b", "ja\"", "<job>"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    }
    // The message keeps its three lines.
    EXPECT_NE(html.find("First line &lt;script&gt;alert(1)&lt;/script&gt;<br>\nsecond &quot;line&quot; &amp; "
                        "&#39;more&#39;<br>\nthird[31m</p>"),
              std::string::npos)
        << html;
    // Images by slot at their own size; the missing one has its caption only.
    EXPECT_NE(html.find("<img src=\"/image/4\" width=\"120\" height=\"80\" alt=\"Good&lt;i&gt;\">"), std::string::npos);
    EXPECT_NE(html.find("<figcaption>Missing</figcaption>"), std::string::npos);
    // Enter submits the default: the first submit button in the form is a
    // copy of button 2, before the plug-in's buttons in their own order.
    const size_t implicit = html.find("name=\"button\" value=\"2\" class=\"implicit\"");
    const size_t first = html.find("name=\"button\" value=\"0\"");
    EXPECT_LT(implicit, first);
    EXPECT_LT(first, html.find("name=\"button\" value=\"1\""));
    EXPECT_NE(html.find("value=\"2\" class=\"default\" autofocus"), std::string::npos);
    // Every picker and radio button has a label.
    EXPECT_NE(html.find("<label for=\"picker2\">#2</label><select id=\"picker2\" name=\"picker2\">"),
              std::string::npos);
    EXPECT_NE(html.find("<option value=\"2\" selected>"), std::string::npos);
    EXPECT_NE(html.find("id=\"radio2\" value=\"1\" checked><label for=\"radio2\">B</label>"), std::string::npos);
}

TEST(Progress, BytesOfTheTotalRateAndStall) {
    JobProgress progress{true, 412000, 1048932, 2.0, 0.4};
    EXPECT_EQ(progressText(progress), "412 kB of 1.05 MB (39%) at 206 kB/s");
    EXPECT_EQ(stallText(progress), "");
    progress.idleSeconds = 7.5;
    EXPECT_EQ(stallText(progress), "The printer has taken no data for 7 s; still waiting.");
    Snapshot state;
    state.progress = progress;
    state.sequence = 9;
    state.phase = Phase::working;
    EXPECT_EQ(progressJson(state),
              "{\"sequence\":9,\"phase\":\"working\",\"sending\":true,\"sent\":412000,\"total\":1048932,"
              "\"text\":\"412 kB of 1.05 MB (39%) at 206 kB/s\","
              "\"stalled\":\"The printer has taken no data for 7 s; still waiting.\"}");
}

}  // namespace
}  // namespace vorl::serve
