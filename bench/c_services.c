/* Stateless C callbacks that hand out heap blocks, fill in broken-down time and refuse to seek.
   The macro must precede the includes, or strict C modes may hide gmtime_r and localtime_r. */
#define _POSIX_C_SOURCE 200809L
#include "c_services.h"

#include <stdlib.h>
#include <time.h>

void *benchAlloc(uint32_t size) { return malloc(size); }

int32_t benchFree(void *block) {
    free(block);
    return 0;
}

int32_t benchLocalTime(LocalTime *out) {
    struct tm tm;
    const char *epoch = getenv("SOURCE_DATE_EPOCH");
    time_t now = epoch != NULL ? (time_t)strtoll(epoch, NULL, 10) : time(NULL);
    if (epoch != NULL)
        gmtime_r(&now, &tm);
    else
        localtime_r(&now, &tm);
    /* struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1. */
    out->year = (uint16_t)(tm.tm_year + 1900);
    out->month = (uint8_t)(tm.tm_mon + 1);
    out->day = (uint8_t)tm.tm_mday;
    out->hour = (uint8_t)tm.tm_hour;
    out->minute = (uint8_t)tm.tm_min;
    out->second = (uint8_t)tm.tm_sec;
    return 0;
}

int32_t benchNoSeek(int32_t handle, int32_t offset, int32_t whence) {
    (void)handle;
    (void)offset;
    (void)whence;
    return -1;
}
