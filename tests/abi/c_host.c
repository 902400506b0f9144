/* A host written in plain C99 against vorl.h: loads the plug-in by name,
 * prints the nozzle check into a counting callback and releases. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorl.h"

/* Running total of bytes passed to writeBytes; it is not reset between clicks. */
static long received;
/* Blocks handed out and not yet returned: memAlloc adds one, memFree takes one away, and main
   expects zero after release. */
static int blocks;

static void *memAlloc(uint32_t size) {
    ++blocks;
    return malloc(size);
}
static int32_t memFree(void *block) {
    --blocks;
    free(block);
    return 0;
}
static int32_t getLocalTime(LocalTime *time) {
    time->year = 2008;
    time->month = 3;
    time->day = 15;
    time->hour = 14;
    time->minute = 5;
    time->second = 9;
    return 0;
}
/* Each open fails, so this host offers no resource files; the calls in main must succeed without
   them. */
static int32_t resOpen(const char *path) {
    (void)path;
    return -1;
}
static int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    (void)handle;
    (void)buffer;
    (void)count;
    return 0;
}
static int32_t resSeek(int32_t handle, int32_t offset, int32_t whence) {
    (void)handle;
    (void)offset;
    (void)whence;
    return -1;
}
static int32_t resClose(int32_t handle) {
    (void)handle;
    return 0;
}
/* Returning the full length tells the plug-in that the whole write was accepted. */
static int32_t writeBytes(const uint8_t *bytes, int32_t length) {
    (void)bytes;
    received += length;
    return length;
}

/* Returns 1 from the enclosing function on failure, so it fits only where an int return means
   failure, as in main. The do/while wrapper makes it a single statement that takes a semicolon. */
#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                     \
        }                                                                                 \
    } while (0)

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : VORL_PLUGIN_PATH;
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    /* The initializer is positional, so its entries must stay in the member order of HostServices. */
    HostServices services = {NULL, memAlloc, memFree, getLocalTime, resOpen, resRead, resSeek, resClose};
    VorlInitializeFn initialize;
    VorlGetCommandListFn getCommandList;
    VorlPerformCommandFn performCommand;
    VorlReleaseFn release;
    const uint8_t *esc;
    CommandHandler *list[VORL_COMMAND_COUNT];
    Parameter *page;
    int32_t count = 0;
    int32_t status = 0;

    CHECK(library != NULL);
    /* Function pointers from dlsym go through a data pointer, as POSIX allows. */
    *(void **)&initialize = dlsym(library, "vorlInitialize");
    *(void **)&getCommandList = dlsym(library, "vorlGetCommandList");
    *(void **)&performCommand = dlsym(library, "vorlPerformCommand");
    *(void **)&release = dlsym(library, "vorlRelease");
    /* ESC is a data symbol, not a function: dlsym yields the address of the byte itself, which is
       read through the pointer below. */
    esc = (const uint8_t *)dlsym(library, "ESC");
    CHECK(initialize && getCommandList && performCommand && release && esc);
    CHECK(*esc == 0x1B);

    CHECK(initialize("c host", &services, 0) == RESULT_OK);
    /* A null list asks for the count alone. The next call fills list, which therefore needs room
       for every command. */
    CHECK(getCommandList(&count, NULL) == RESULT_OK && count == 3);
    CHECK(getCommandList(&count, list) == RESULT_OK);
    CHECK(list[0]->id == 1 && strcmp(list[0]->name, "Nozzle Check") == 0);

    page = list[0]->parameter;
    /* The host reports a click by storing the button index in the page before passing it to
       performCommand, which returns the next page, or NULL when the dialog ends. */
    page->selectedButton = 1;
    page = performCommand(writeBytes, page, &status);
    CHECK(page != NULL && status == STATUS_CONTINUE && received == 139);
    CHECK(page->bitmapCount == 2 && page->bitmaps[0].path == NULL);
    page->selectedButton = 1;
    CHECK(performCommand(writeBytes, page, &status) == NULL && status == STATUS_FINISH);

    /* Release has to come before dlclose, because its code lives in the library. It also has to
       come before the block count is checked, since it returns the context's memory through
       memFree. */
    CHECK(release() == RESULT_OK);
    CHECK(blocks == 0);
    dlclose(library);
    puts("c host: nozzle check printed 139 bytes, context released");
    return 0;
}
