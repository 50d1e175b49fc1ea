// tedious against acctcheck-devserver: one query, its answer printed.
//
// Usage: node tedious_client.js PORT ENCRYPT SQL, ENCRYPT "true" or "false"; the SA password comes
// in MSSQL_SA_PASSWORD. The server's certificate is trusted as it is, as with a self-signed one.
// Prints the first column of each row, or "error: " and the message, and exits 1 on an error.
const { Connection, Request } = require('./require_tedious');

const [port, encrypt, sql] = [Number(process.argv[2]), process.argv[3] === 'true', process.argv[4]];
const connection = new Connection({
  server: '127.0.0.1',
  authentication: { type: 'default', options: { userName: 'sa', password: process.env.MSSQL_SA_PASSWORD } },
  options: { port, encrypt, trustServerCertificate: true, connectTimeout: 10000 },
});

function fail(error) {
  console.log('error: ' + error.message);
  process.exit(1);
}

connection.on('connect', (error) => {
  if (error) fail(error);
  const request = new Request(sql, (e) => {
    if (e) fail(e);
    connection.close();
  });
  request.on('row', (columns) => console.log(String(columns[0].value)));
  connection.execSql(request);
});
connection.connect();
