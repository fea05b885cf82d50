// What the user does while the installer waits for a key. The fake machine answers key
// reads from a script; these run before each read (the fake's before_each_key, cleared by
// fake::reset), so that a test can, for example, put the disk asked for into the drive
// before pressing the key.
#pragma once

#include <functional>
#include <vector>

namespace user {

void before_each_key(std::function<void()> action);
int key_reads();  // since fake::reset

// The disk number the visible page asks for (" Insert disk #k, ..."), 0 when none.
int disk_asked_for();

// Each disk prompt is answered with the disk it names, in drive A:.
void inserts_disks_as_asked();
// The disk prompts are answered with these disks of drive A:, one per prompt, in order
// (0-based as the fake counts them; -1 leaves the drive empty); later prompts as asked.
void inserts_disks(std::vector<int> disks);

}  // namespace user
