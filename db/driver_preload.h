// Loading the ODBC driver before the first connection needs it.
//
// The driver manager loads a driver's library (and the libraries it needs) on the first
// connection, which then waits for it. Loading it while the program waits for the user's input
// takes that wait out of the first login. Qt-free. Left out: anything that reaches a server.
#pragma once

namespace db {

// Has the driver manager load the driver that Open will use (OdbcDriverName() of the registered
// drivers), without connecting anywhere: a browse request naming the driver alone, ended at
// once. Best effort: a driver that is missing or refuses is met again, and reported, by the
// first Open.
void PreloadDriver();

}  // namespace db
