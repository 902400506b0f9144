#include "hostlib/session/session_start.h"

#include "hostlib/session/bmp.h"
#include "hostlib/session/host_services.h"
#include "hostlib/text/i18n.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

struct ResourceRow {
    const char *option;
    std::optional<std::string> ResourceChoice::*given;
    std::string Resources::*path;
    const char *missing;  // what happens without the file (marked, translated where shown)
    bool picture;         // a BMP the result page shows
};

constexpr ResourceRow kResources[] = {
    {"--catalogue", &ResourceChoice::catalogue, &Resources::catalogue, N_("every text stays in English"), false},
    {"--sheet-black", &ResourceChoice::sheetBlack, &Resources::sheetBlack,
     N_("the black sheet is printed without its data"), false},
    {"--sheet-color", &ResourceChoice::sheetColor, &Resources::sheetColor,
     N_("the color sheet is printed without its data"), false},
    {"--sample-good", &ResourceChoice::sampleGood, &Resources::sampleGood, N_("the image \"Good\" is not shown"), true},
    {"--sample-clean", &ResourceChoice::sampleClean, &Resources::sampleClean,
     N_("the image \"Cleaning needed\" is not shown"), true},
};

// Why the file cannot serve as the resource of row: not a regular file that
// reads, or, when decoded, a picture that cannot be drawn (found now, not on
// the result page after the nozzle check pattern has been printed).
bool checkResource(const ResourceRow &row, const std::string &path, bool decode, Error *error) {
    if (!checkResourceFile(path, error)) return false;
    if (row.picture && decode && !readBmp(path, error)) {
        error->message = format(_("not a picture that can be shown: %1$s"), {error->message});
        return false;
    }
    return true;
}

}  // namespace

bool startHostSession(const SessionStart &start, const std::function<void(std::string_view)> &notes, HostSession *host,
                      Error *error) {
    Error epoch;
    if (!sourceDateEpoch(&epoch) && !epoch.message.empty()) return fail(error, epoch.kind, visibleText(epoch.message));
    Resources resources = defaultResources();
    for (const ResourceRow &row : kResources) {
        const std::optional<std::string> &given = start.given.*row.given;
        std::string &path = resources.*row.path;
        Error why;
        if (given) {
            if (!checkResource(row, *given, true, &why)) {
                return fail(error, ErrorKind::usage,
                            std::string(row.option) + " " + visibleText(*given) + ": " + visibleText(why.message));
            }
            path = *given;
        } else if (!checkResource(row, path, start.showsPictures, &why) && notes) {
            notes(format(_("note: %1$s: %2$s; %3$s"), {visibleText(path), visibleText(why.message), _(row.missing)}));
        }
    }
    host->plugin = Plugin::load(start.plugin.empty() ? defaultPluginPath() : start.plugin, error);
    if (!host->plugin) return false;
    host->session = std::make_unique<Session>(*host->plugin, start.hostName);
    if (!host->session->start(start.language, resources, error)) return false;
    host->resources = resources;
    host->language = start.language;
    return true;
}

}  // namespace vorl::host
