// Starts asked for now (VeskNT -run): the requests that the platform's
// endpoint takes (platform/requests.h), each answered on the scheduler's
// thread as it comes. Its entry is read anew and started through the one
// door, exactly as at its minute (the settings of the run, its overlaps, its
// time limit, its output), and the end of a job that someone waits for is
// answered when its outcome is taken.
#pragma once

// Begins to take requests; the run holds its folder's lock. A line says
// once when they cannot be taken.
void BeginRunRequests();

// At each tick, once the folder is followed and its lock kept: the endpoint
// kept as it was made, and a line once when that changes.
void KeepRunRequests();

// Every request that waits, answered: a line of the table at `tablePath` or
// of the fleet table at `fleetTablePath` read anew (a fleet line started on
// this host without a claim, whether the fleet is on or not), or a key of
// the startup list as the run read it at its start.
void ServeRunRequests(const char* tablePath, const char* fleetTablePath);

// At the stop, after the last outcomes were taken: each who waits for an end
// hears that the scheduler stops (the job runs on), and no more requests
// are taken.
void EndRunRequests();
