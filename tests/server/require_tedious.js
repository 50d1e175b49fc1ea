// tedious for the test clients, or a plain reason why it is missing: it is not part of the
// build (which needs no network), but fetched into the build tree by the ctest case
// server.tedious, which the cases that use it come after.
try {
  module.exports = require('tedious');
} catch (error) {
  if (error.code !== 'MODULE_NOT_FOUND') throw error;
  console.log('error: tedious is not installed (NODE_PATH=' + (process.env.NODE_PATH || '') + '); ' +
              'run "ctest --test-dir build -R server.tedious", which needs the npm registry');
  process.exit(3);
}
