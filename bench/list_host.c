/*
 * The least a host can do to list the plug-in's commands as `vorl list`
 * does: load the plug-in, initialize it with a bare C host's services
 * (c_services.c, the heap and the clock, and reads of its own), name
 * the resources of an English run (the two sheets and the two sample
 * pictures, each checked to be a regular file first; English names no
 * catalogue), ask for the command list and print one line per command,
 * "ID  SLUG TITLE", then release the plug-in. The start-up floor that
 * `vorl list` is measured against (host_speed.sh), with the same output.
 *   vorl_list_host PLUGIN DATA_DIR
 */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_services.h"
#include "vorl.h"

/* A listing opens no file; these are there because all seven must be. */
static int32_t resOpen(const char *path) { return path != NULL ? open(path, O_RDONLY | O_CLOEXEC) : -1; }
static int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    return (int32_t)read(handle, buffer, (size_t)count);
}
static int32_t resClose(int32_t handle) { return close(handle); }

static const char *const slugs[] = {"nozzle-check", "head-cleaning", "head-alignment"};

static void *symbol(void *plugin, const char *name) {
    void *found = dlsym(plugin, name);
    if (found == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        exit(1);
    }
    return found;
}

int main(int argc, char **argv) {
    static const struct {
        int32_t slot;
        const char *file;
    } resources[] = {
        {1, "samples/cleaning-needed.bmp"}, {2, "sheets/black.prn"}, {3, "sheets/color.prn"}, {4, "samples/good.bmp"}};
    const HostServices services = {NULL,    benchAlloc, benchFree,   benchLocalTime,
                                   resOpen, resRead,    benchNoSeek, resClose};
    VorlInitializeFn initialize;
    VorlSetResourceFn setResource;
    VorlGetCommandListFn getCommandList;
    VorlReleaseFn release;
    CommandHandler *commands[VORL_COMMAND_COUNT];
    int32_t count = 0;
    int32_t i;
    void *plugin;
    if (argc != 3) {
        fprintf(stderr, "usage: %s PLUGIN DATA_DIR\n", argv[0]);
        return 2;
    }
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void **)&initialize = symbol(plugin, "vorlInitialize");
    *(void **)&setResource = symbol(plugin, "vorlSetResource");
    *(void **)&getCommandList = symbol(plugin, "vorlGetCommandList");
    *(void **)&release = symbol(plugin, "vorlRelease");
    if (initialize("vorl", &services, 0) != RESULT_OK) return 1;
    for (i = 0; i < (int32_t)(sizeof resources / sizeof resources[0]); ++i) {
        char path[4096];
        struct stat info;
        snprintf(path, sizeof path, "%s/%s", argv[2], resources[i].file);
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
            fprintf(stderr, "%s: not a file\n", path);
            return 1;
        }
        if (setResource(resources[i].slot, path) != RESULT_OK) return 1;
    }
    if (getCommandList(&count, NULL) != RESULT_OK || count != VORL_COMMAND_COUNT ||
        getCommandList(&count, commands) != RESULT_OK) {
        return 1;
    }
    for (i = 0; i < count; ++i) {
        const int32_t id = commands[i]->id;
        printf("%d  %-15s %s\n", (int)id, id >= 1 && id <= 3 ? slugs[id - 1] : "command",
               commands[i]->name != NULL ? commands[i]->name : "");
    }
    release();
    return fflush(stdout) == 0 ? 0 : 1;
}
