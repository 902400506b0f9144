/*
 * The least a host can do to show the plug-in's version: load it, look up
 * vorlGetVersion and print what it says. The start-up floor that
 * `vorl --version` and `vorl list` are measured against (host_speed.sh).
 *   vorl_minimal_host PLUGIN
 */
#include <dlfcn.h>
#include <stdio.h>

#include "vorl.h"

int main(int argc, char **argv) {
    void *plugin;
    VorlGetVersionFn getVersion;
    int32_t major = 0;
    int32_t minor = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void **)&getVersion = dlsym(plugin, "vorlGetVersion");
    if (getVersion == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    getVersion(&major, &minor);
    printf("plug-in %d.%d (%s)\n", (int)major, (int)minor, argv[1]);
    return 0;
}
