// A floppy that stops giving bytes: the fake machine's reads fail with an error on request,
// but a read that answers no bytes at all, as a damaged disk answered with Fail does, is
// made here.
#pragma once

namespace damaged_disk {

void reset();
// Far reads (the copier's chunks) after the first `good_reads` answer 0 bytes, no error.
void reads_stop_after(int good_reads);

}  // namespace damaged_disk
