/*
 * Keeps a job history as a text file with one tab-separated line per entry, appended under a lock
 * and read either whole or from the end backwards. formatHistoryLine and parseHistoryLine define
 * the line between them, so a change to one needs its counterpart in the other; field and
 * levelsField keep separators out of the values. Both readers collect one line at a time, hold it
 * to kHistoryLineLimit and pass it to parseHistoryLine, and neither takes the lock. A missing file
 * counts as an empty history.
 */
#include "hostlib/userfiles/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hostlib/text/i18n.h"
#include "hostlib/userfiles/user_directories.h"
#include "hostlib/text/visible_text.h"

namespace vorl::host {

namespace {

// In the order of JobEnd, whose values index this array on writing and are cast back from the
// index on reading. The words are stored in the file: if one is renamed, lines with the old word
// no longer parse.
constexpr std::array<const char *, 4> kEndNames = {"finished", "cancelled", "stopped", "failed"};

// Cuts to kHistoryFieldLimit bytes, then turns control bytes into spaces. A tab or line feed left
// in a value would shift the fields after it or split the entry in two.
std::string field(std::string_view text) {
    std::string out(text.substr(0, std::min(text.size(), kHistoryFieldLimit)));
    for (char &c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

// UTC in the shape parseTime demands; fractions of a second are lost.
std::string isoTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// "2024-05-01T12:34:56Z", exactly.
std::optional<std::chrono::system_clock::time_point> parseTime(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return std::nullopt;
    // Once this loop has passed, number can take its digits unchecked, because the positions it is
    // given hold digits.
    for (size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return std::nullopt;
    }
    auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int monthOfYear = number(5, 2);
    const int dayOfMonth = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // Second 60 is let in and runs into the next minute. The day is compared with 31 only, so
    // 2024-02-31 becomes 2 March 2024.
    if (monthOfYear < 1 || monthOfYear > 12 || dayOfMonth < 1 || dayOfMonth > 31 || hour > 23 || minute > 59 ||
        second > 60) {
        return std::nullopt;
    }
    // UTC, computed as timegm would (a day past the month's end runs into
    // the next), without the time zone database timegm reads.
    namespace chrono = std::chrono;
    const chrono::sys_days date = chrono::year{number(0, 4)} / chrono::month{static_cast<unsigned>(monthOfYear)} /
                                  chrono::day{static_cast<unsigned>(dayOfMonth)};
    const chrono::sys_seconds time = date + chrono::hours{hour} + chrono::minutes{minute} + chrono::seconds{second};
    // A clock tick is a nanosecond: years before 1678 or after 2261 are
    // beyond what a time point holds.
    using Clock = chrono::system_clock;
    // Compared in whole seconds before the cast, with the ends of the clock's range rounded
    // inwards, so that the cast to finer ticks cannot overflow.
    if (time < chrono::ceil<chrono::seconds>(Clock::time_point::min()) ||
        time > chrono::floor<chrono::seconds>(Clock::time_point::max())) {
        return std::nullopt;
    }
    return chrono::time_point_cast<Clock::duration>(time);
}

// KIND:NAME, KIND in lower-case letters, NAME not empty.
bool isPrinterIdentity(std::string_view text) {
    // "usb:X1" passes; ":X1", "usb:" and "USB:X1" do not. Only the first colon divides, so NAME
    // may contain more.
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == text.size()) return false;
    for (const char c : text.substr(0, colon)) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// "Black=81,Cyan=4": each name cut and cleaned of what separates items,
// items left out that would make the field too long.
std::string levelsField(const std::vector<SupplyLevel> &levels) {
    std::string out;
    for (const SupplyLevel &level : levels) {
        std::string name = field(std::string_view(level.name).substr(0, std::min(level.name.size(), kLevelNameLimit)));
        for (char &c : name) {
            if (c == ',' || c == '=') c = ' ';
        }
        // Such an item must not be written: parseLevels would refuse it, and the whole entry would
        // be lost to the readers.
        if (name.empty() || level.percent < 0 || level.percent > 100) continue;
        std::string item = (out.empty() ? "" : ",") + name + "=" + std::to_string(level.percent);
        // The comma is already part of item, so the sum is the exact new length. The first item
        // that does not fit ends the list; shorter ones after it are not tried.
        if (out.size() + item.size() > kHistoryFieldLimit) break;
        out += item;
    }
    return out;
}

// Strict counterpart of levelsField: one bad item voids the list. A trailing comma leaves an empty
// item without an equals sign, which gives nullopt. Empty text is refused too, since
// formatHistoryLine leaves the field out when there are no levels.
std::optional<std::vector<SupplyLevel>> parseLevels(std::string_view text) {
    std::vector<SupplyLevel> levels;
    if (text.empty() || text.size() > kHistoryFieldLimit) return std::nullopt;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t equals = item.find('=');
        if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
        const std::string_view number = item.substr(equals + 1);
        // Three digits keep percent below 1000 until it is compared with 100.
        if (number.empty() || number.size() > 3) return std::nullopt;
        int percent = 0;
        for (const char c : number) {
            if (c < '0' || c > '9') return std::nullopt;
            percent = percent * 10 + (c - '0');
        }
        if (percent > 100) return std::nullopt;
        levels.push_back({std::string(item.substr(0, equals)), percent});
        if (comma == std::string_view::npos) return levels;
        text.remove_prefix(comma + 1);
    }
}

// The code is an argument because some callers close the file first, which may change errno.
bool cannotWrite(Error *error, const std::string &path, int code) {
    return fail(error, ErrorKind::input,
                format(_("cannot write the history %1$s: %2$s"), {visibleText(path), std::strerror(code)}));
}

}  // namespace

const char *jobEndName(JobEnd end) { return kEndNames[static_cast<size_t>(end)]; }

// A relative XDG_STATE_HOME is ignored and HOME used instead. An empty result means there is no
// place for the file: appendHistory fails on it, while the readers find an empty history.
std::string historyPath() {
    const char *xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vorl/history";
    const char *home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.local/state/vorl/history" : std::string();
}

// Writes seven fields, then PRINTER if the entry has one or has levels, then LEVELS if there are
// some. With levels but no printer the eighth field is written empty, so that LEVELS stays the
// ninth, where parseHistoryLine looks for it.
std::string formatHistoryLine(const HistoryEntry &entry) {
    const std::string levels = levelsField(entry.levels);
    return isoTime(entry.time) + "\t" + field(entry.host) + "\t" + field(entry.command) + "\t" + field(entry.choices) +
           "\t" + field(entry.output) + "\t" + std::to_string(entry.bytes) + "\t" + jobEndName(entry.end) +
           (entry.printer || !levels.empty() ? "\t" + field(entry.printer.value_or("")) : std::string()) +
           (levels.empty() ? std::string() : "\t" + levels) + "\n";
}

std::optional<HistoryEntry> parseHistoryLine(std::string_view line) {
    // Seven fields (a line from before PRINTER was kept), eight, or nine
    // with LEVELS.
    std::array<std::string_view, 9> fields;
    size_t count = 0;
    // count also grows after the last turn, so it ends as the number of fields, empty ones
    // included. A tenth field is refused before it could be stored past the array.
    for (bool more = true; more; ++count) {
        if (count == fields.size()) return std::nullopt;
        const size_t tab = line.find('\t');
        more = tab != std::string_view::npos;
        fields[count] = line.substr(0, tab);
        line.remove_prefix(more ? tab + 1 : line.size());
    }
    if (count < 7) return std::nullopt;
    HistoryEntry entry;
    const std::optional<std::chrono::system_clock::time_point> time = parseTime(fields[0]);
    if (!time || fields[1].empty() || fields[2].empty()) return std::nullopt;
    entry.time = *time;
    entry.host = fields[1];
    entry.command = fields[2];
    entry.choices = fields[3];
    entry.output = fields[4];
    // Nineteen digits stay below 10^19, which an unsigned 64-bit number can hold, so the sum
    // cannot wrap round.
    if (fields[5].empty() || fields[5].size() > 19) return std::nullopt;
    for (const char c : fields[5]) {
        if (c < '0' || c > '9') return std::nullopt;
        entry.bytes = entry.bytes * 10 + static_cast<uint64_t>(c - '0');
    }
    size_t end = 0;
    while (end < kEndNames.size() && fields[6] != kEndNames[end]) ++end;
    if (end == kEndNames.size()) return std::nullopt;
    entry.end = static_cast<JobEnd>(end);
    // Seven fields leave printer without a value; an empty eighth field leaves it as HistoryEntry
    // starts it.
    if (count == 7) {
        entry.printer.reset();
    } else if (!fields[7].empty()) {
        if (!isPrinterIdentity(fields[7])) return std::nullopt;
        entry.printer = std::string(fields[7]);
    }
    if (count == 9) {
        std::optional<std::vector<SupplyLevel>> levels = parseLevels(fields[8]);
        if (!levels) return std::nullopt;
        entry.levels = std::move(*levels);
    }
    return entry;
}

bool appendHistory(const std::string &path, const HistoryEntry &entry, Error *error) {
    if (path.empty()) return fail(error, ErrorKind::input, _("no place for the history: HOME is not set"));
    const auto openHistory = [&path] {
        // Open for reading too, for the look at the last byte below. O_APPEND puts the write at
        // the file's end as it is at that moment, O_NOFOLLOW refuses a symbolic link as the last
        // part of the path, and 0600 keeps a new file to its owner.
        return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    };
    int fd = openHistory();
    // The first line, or a directory in the way: the directories are made
    // (and say what is in the way).
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        if (!makeParentDirectories(path, error)) return false;
        fd = openHistory();
    }
    if (fd < 0) return cannotWrite(error, path, errno);
    struct stat info {};
    // Asks the open descriptor, not the path, so the file tested is the file written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, ErrorKind::input,
                    format(_("cannot write the history %1$s: not a regular file"), {visibleText(path)}));
    }
    // Waits for other holders of the lock; a signal only restarts the wait. The lock spans the
    // look at the last byte and the write, so no other appendHistory can add a line between them.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int code = errno;
            ::close(fd);
            return cannotWrite(error, path, code);
        }
    }
    // A line left without its line feed (a write cut short) is ended first,
    // so this one starts a line of its own.
    std::string line = formatHistoryLine(entry);
    char last = '\n';
    // The size is asked again because the file may have grown during the wait for the lock. If the
    // file is empty or the read fails, last stays a line feed and nothing is inserted.
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
        line.insert(0, 1, '\n');
    ssize_t wrote = -1;
    do {
        wrote = ::write(fd, line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    const int code = errno;
    ::close(fd);  // releases the lock
    if (wrote < 0) return cannotWrite(error, path, code);
    // A short write sets no errno, so ENOSPC is given as the reason. The part written stays in the
    // file, and the next append ends it with a line feed.
    if (static_cast<size_t>(wrote) != line.size()) return cannotWrite(error, path, ENOSPC);
    return true;
}

std::optional<History> readHistory(const std::string &path, Error *error) {
    History history;
    if (path.empty()) return history;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return history;
        fail(error, ErrorKind::input,
             format(_("cannot read the history %1$s: %2$s"), {visibleText(path), std::strerror(errno)}));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(error, ErrorKind::input,
             format(_("cannot read the history %1$s: not a regular file"), {visibleText(path)}));
        return std::nullopt;
    }
    std::string line;
    bool overlong = false;
    size_t number = 0;
    auto endLine = [&] {
        // Empty lines are counted too, so that skippedLines holds true line numbers, from 1, but
        // they are not reported as skipped.
        ++number;
        const auto skip = [&] {
            ++history.skipped;
            history.skippedLines.push_back(number);
        };
        if (overlong) {
            skip();
        } else if (!line.empty()) {
            if (std::optional<HistoryEntry> entry = parseHistoryLine(line)) {
                history.entries.push_back(std::move(*entry));
            } else {
                skip();
            }
        }
        line.clear();
        overlong = false;
    };
    std::array<char, 65536> buffer;  // filled by each read before it is used
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            fail(error, ErrorKind::input,
                 format(_("cannot read the history %1$s: %2$s"), {visibleText(path), std::strerror(code)}));
            return std::nullopt;
        }
        if (got == 0) break;
        std::string_view rest(buffer.data(), static_cast<size_t>(got));
        while (!rest.empty()) {
            const size_t feed = rest.find('\n');
            const std::string_view piece = rest.substr(0, feed);
            // line never grows past the limit, so room cannot wrap below zero. With a limit of 100
            // and 90 bytes held, a piece of 15 adds 10 and sets overlong, which lasts until the
            // line feed.
            const size_t room = kHistoryLineLimit - line.size();
            line.append(piece.substr(0, room));
            overlong = overlong || piece.size() > room;
            if (feed == std::string_view::npos) break;
            endLine();
            rest.remove_prefix(feed + 1);
        }
    }
    ::close(fd);
    if (!line.empty() || overlong) endLine();  // a last line without its line feed (a write cut short)
    return history;
}

// Visits entries from the last line to the first without holding the whole file. It starts from
// the size seen at opening, so lines appended meanwhile are not visited. Lines that do not parse
// are passed over without a count, unlike in readHistory. A visit that returns false ends the
// reading, which still counts as success.
bool readHistoryBackward(const std::string &path, const HistoryVisitor &visit, Error *error) {
    if (path.empty()) return true;
    // Never waits: a FIFO in the history's place opens at once and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        return fail(error, ErrorKind::input,
                    format(_("cannot read the history %1$s: %2$s"), {visibleText(path), std::strerror(errno)}));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, ErrorKind::input,
                    format(_("cannot read the history %1$s: not a regular file"), {visibleText(path)}));
    }
    // line holds the end of the line being read (the bytes right of the
    // block); a line past kHistoryLineLimit is dropped as it grows.
    std::string line;
    bool overlong = false;
    // False when visit wants no more.
    auto endLine = [&] {
        bool more = true;
        if (!overlong && !line.empty()) {
            if (std::optional<HistoryEntry> entry = parseHistoryLine(line)) more = visit(*entry);
        }
        line.clear();
        overlong = false;
        return more;
    };
    std::array<char, kHistoryBlock> block;  // filled by each read before it is used
    off_t at = info.st_size;
    while (at > 0) {
        const size_t size = static_cast<size_t>(std::min<off_t>(at, static_cast<off_t>(block.size())));
        at -= static_cast<off_t>(size);
        size_t got = 0;
        // pread may give less than asked, and the block must be full before it is searched: its
        // end joins the text already held in line.
        while (got < size) {
            const ssize_t read = ::pread(fd, block.data() + got, size - got, at + static_cast<off_t>(got));
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) {
                const int code = read < 0 ? errno : EIO;  // the file was cut short while read
                ::close(fd);
                return fail(error, ErrorKind::input,
                            format(_("cannot read the history %1$s: %2$s"), {visibleText(path), std::strerror(code)}));
            }
            got += static_cast<size_t>(read);
        }
        const std::string_view text(block.data(), size);
        // Everything from end onwards is done. In a block of "a", feed, "b", feed, the search
        // finds 3 and ends an empty line, then finds 1 and ends "b"; then no feed is left, and "a"
        // waits in line for the block before.
        size_t end = text.size();
        for (;;) {
            // When end is 0, end - 1 would wrap round to npos and rfind would search the whole
            // block again.
            const size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
            const size_t start = feed == std::string_view::npos ? 0 : feed + 1;
            if (!overlong) {
                // Pieces arrive right to left, so each goes in front of what is held. Once the
                // line is too long, its further pieces are ignored until the line feed before it
                // is found.
                if (line.size() + (end - start) > kHistoryLineLimit) {
                    overlong = true;
                    line.clear();
                } else {
                    line.insert(0, text.substr(start, end - start));
                }
            }
            if (feed == std::string_view::npos) break;  // the line goes on in the block before
            if (!endLine()) {
                ::close(fd);
                return true;
            }
            end = feed;
        }
    }
    ::close(fd);
    endLine();  // the file's first line
    return true;
}

}  // namespace vorl::host
