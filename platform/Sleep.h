/*
 * Declares a millisecond pause that blocks only the calling thread.
 */
#pragma once

void SleepMs(int milliseconds);
