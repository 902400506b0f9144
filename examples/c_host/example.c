/*
 * example.c - a small host of the printer maintenance plug-in in C.
 *
 * Loads libvorl.so with dlopen, asks for its interface version, creates a
 * context, lists the three maintenance commands with the buttons of their
 * first pages, and releases the context. It prints nothing to a printer.
 *
 * Build and run with the installed plug-in (README in this directory):
 *
 *   cc example.c $(pkg-config --cflags --libs vorl) -o example
 *   ./example "$(pkg-config --variable=plugin vorl)"
 *
 * or build the plug-in's path in with -DVORL_PLUGIN_PATH='"..."' and run
 * ./example without an argument.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "vorl.h"

/* The services the host lends the plug-in: memory, the local time and
 * resource files. A resource handle is a file descriptor here. */
static void *memAlloc(uint32_t size) { return malloc(size); }

static int32_t memFree(void *block) {
    free(block);
    return 0;
}

static int32_t getLocalTime(LocalTime *out) {
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local) == NULL) {
        return -1;
    }
    out->year = (uint16_t)(local.tm_year + 1900);
    out->month = (uint8_t)(local.tm_mon + 1);
    out->day = (uint8_t)local.tm_mday;
    out->hour = (uint8_t)local.tm_hour;
    out->minute = (uint8_t)local.tm_min;
    out->second = (uint8_t)local.tm_sec;
    return 0;
}

static int32_t resOpen(const char *path) { return path != NULL ? open(path, O_RDONLY) : -1; }

static int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    return (int32_t)read(handle, buffer, count > 0 ? (size_t)count : 0);
}

static int32_t resSeek(int32_t handle, int32_t offset, int32_t whence) {
    return (int32_t)lseek(handle, offset, whence);
}

static int32_t resClose(int32_t handle) { return close(handle); }

/* dlsym returns a data pointer; POSIX allows converting it this way. */
static void *entryPoint(void *library, const char *name) {
    void *symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "example: the plug-in has no entry point %s\n", name);
    }
    return symbol;
}

int main(int argc, char **argv) {
#ifdef VORL_PLUGIN_PATH
    const char *path = argc > 1 ? argv[1] : VORL_PLUGIN_PATH;
#else
    const char *path = argc > 1 ? argv[1] : NULL;
#endif
    HostServices services = {NULL, memAlloc, memFree, getLocalTime, resOpen, resRead, resSeek, resClose};
    VorlGetVersionFn getVersion;
    VorlInitializeFn initialize;
    VorlGetCommandListFn getCommandList;
    VorlReleaseFn release;
    CommandHandler *commands[VORL_COMMAND_COUNT];
    int32_t major = 0;
    int32_t minor = 0;
    int32_t count = 0;
    int32_t result;
    void *library;
    int i;
    int b;

    if (path == NULL) {
        fprintf(stderr, "usage: %s PLUGIN   (e.g. %s \"$(pkg-config --variable=plugin vorl)\")\n", argv[0], argv[0]);
        return 2;
    }
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "example: %s\n", dlerror());
        return 1;
    }
    *(void **)&getVersion = entryPoint(library, "vorlGetVersion");
    *(void **)&initialize = entryPoint(library, "vorlInitialize");
    *(void **)&getCommandList = entryPoint(library, "vorlGetCommandList");
    *(void **)&release = entryPoint(library, "vorlRelease");
    if (getVersion == NULL || initialize == NULL || getCommandList == NULL || release == NULL) {
        dlclose(library);
        return 1;
    }

    getVersion(&major, &minor);
    printf("plug-in %s, interface %d.%d\n", path, (int)major, (int)minor);

    /* Language 0 is English; without a catalogue (resource slot 5) the
     * plug-in shows its built-in English texts. */
    result = initialize("example host", &services, 0);
    if (result != RESULT_OK) {
        fprintf(stderr, "example: vorlInitialize returned %d\n", (int)result);
        dlclose(library);
        return 1;
    }
    if (getCommandList(&count, NULL) != RESULT_OK || count != VORL_COMMAND_COUNT ||
        getCommandList(&count, commands) != RESULT_OK) {
        fprintf(stderr, "example: vorlGetCommandList failed\n");
        release();
        dlclose(library);
        return 1;
    }
    for (i = 0; i < VORL_COMMAND_COUNT; ++i) {
        const Parameter *first = commands[i]->parameter;
        printf("command %d: %s; first page's buttons:", (int)commands[i]->id, commands[i]->name);
        for (b = 0; b < first->buttonCount; ++b) {
            printf(" [%s]", first->buttons[b].label);
        }
        printf("\n");
    }

    /* Frees everything the plug-in took from memAlloc. */
    result = release();
    dlclose(library);
    if (result != RESULT_OK) {
        fprintf(stderr, "example: vorlRelease returned %d\n", (int)result);
        return 1;
    }
    return 0;
}
