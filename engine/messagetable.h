#pragma once
// The numbered message table: host messages 1000-1035 and 1999, stage messages
// 2001-2072 (no 2016) and 2999. Each entry reads "dddd text".

// The entry of a host or stage message number, or null when there is none.
const char* FindHostMessage(int number);
const char* FindStageMessage(int number);
