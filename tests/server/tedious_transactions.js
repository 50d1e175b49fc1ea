// tedious's own transactions against acctcheck-devserver: beginTransaction, saveTransaction,
// rollbackTransaction and commitTransaction, which go out as transaction-manager requests.
//
// Usage: node tedious_transactions.js PORT; the SA password comes in MSSQL_SA_PASSWORD. Prints
// one line per step ("rolled back: 0 rows", ...) and exits 1 at the first error.
const { Connection, Request } = require('./require_tedious');

const connection = new Connection({
  server: '127.0.0.1',
  authentication: { type: 'default', options: { userName: 'sa', password: process.env.MSSQL_SA_PASSWORD } },
  options: { port: Number(process.argv[2]), encrypt: false, connectTimeout: 10000 },
});

function fail(error) {
  console.log('error: ' + error.message);
  process.exit(1);
}

// Runs one batch; resolves with the first column of its last row.
function query(sql) {
  return new Promise((resolve) => {
    let value;
    const request = new Request(sql, (e) => (e ? fail(e) : resolve(value)));
    request.on('row', (columns) => { value = columns[0].value; });
    connection.execSql(request);
  });
}

const call = (method, ...args) =>
  new Promise((resolve) => connection[method]((e) => (e ? fail(e) : resolve()), ...args));

connection.on('connect', async (error) => {
  if (error) fail(error);
  await query('create table tempdb..td (n int)');
  await call('beginTransaction', 'outer');
  await query('insert into tempdb..td values (1)');
  await call('rollbackTransaction', 'outer');
  console.log('rolled back: ' + (await query('select count(*) from tempdb..td')) + ' rows');
  await call('beginTransaction', 'outer');
  await query('insert into tempdb..td values (2)');
  await call('saveTransaction', 'half');
  await query('insert into tempdb..td values (3)');
  await call('rollbackTransaction', 'half');
  console.log('inside: trancount ' + (await query('select @@trancount')));
  await call('commitTransaction');
  console.log('committed: ' + (await query('select sum(n) from tempdb..td')) + ' summed');
  await query('drop table tempdb..td');
  connection.close();
});
connection.connect();
