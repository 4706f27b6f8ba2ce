// SPDX-License-Identifier: GPL-2.0-or-later
// A plain lock that belongs to no thread: any thread may release it, so one thread can
// take it and another hand it back. Mutexes are never destroyed.
#pragma once

struct runtime_mutex;

// Returns a new unlocked mutex. Any thread.
runtime_mutex* create_runtime_mutex();
// Waits without time-out until the mutex is taken. Does nothing for nullptr. Any thread.
void mutex_lock(runtime_mutex* mutex);
// Releases the mutex, whoever took it. Does nothing for nullptr. Any thread.
void mutex_unlock(runtime_mutex* mutex);
