// What a finished save still holds (its documents: a million objects for a merge of two manuals)
// is let go of on a thread of its own, so that the user does not wait for it: the file is in
// place as soon as it is written. Freeing the documents of a merge took a second of every
// fifteen.
//
// Only what no other thread reads goes there: documents none of whose objects are still used
// elsewhere, and that hold no file open (a document read from a file keeps it open until it goes,
// and the file may be the one a save replaces next).
#pragma once

#include <memory>

// Lets go of `what` on the release thread, after what was handed over before it; at once, on this
// thread, should no thread start.
void ReleaseLater(std::shared_ptr<void> what);

// Waits until everything handed over is let go of: before a save begins, so that what two saves
// hold never adds up, and when the process ends.
void WaitForLateReleases();
