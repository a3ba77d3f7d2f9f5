// The PDFium worker thread as the rest of the program starts, stops and feeds it.
#pragma once

// Starts the worker thread; called once at start-up before any file is opened.
void StartWorker();
// Stops the worker: cancels queued blocking calls, wakes waiters and joins the thread.
void StopWorker();
// Forgets every queued page render and render size.
void ClearRenderRequests();
