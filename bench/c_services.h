/*
 * The host services the bench's bare C hosts share (vorl_list_host and the
 * straight-line host vorl_straight_host_gen writes): malloc and free, the
 * clock (SOURCE_DATE_EPOCH when it is set, as the program reads it), and a
 * seek that no resource supports. Each host keeps its own resource reads.
 */
#ifndef VORL_BENCH_C_SERVICES_H
#define VORL_BENCH_C_SERVICES_H

#include "vorl.h"

void *benchAlloc(uint32_t size);
int32_t benchFree(void *block);
int32_t benchLocalTime(LocalTime *out);
int32_t benchNoSeek(int32_t handle, int32_t offset, int32_t whence);

#endif
