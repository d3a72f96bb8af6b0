// The database client in the ADO model: Connection, Command, Parameter, Recordset, Error,
// a Dialect per server, and the stored-procedure handlers of SQLite connections.
//
//   ado::Connection conn;
//   conn.open("Provider=SQLite;Data Source=/path/tezdesk.db");
//   ado::Command cmd(conn, "select login_id from users where access_level >= ?");
//   cmd.bind(3);
//   ado::Recordset rs = cmd.query();
#pragma once

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/connstring.h"
#include "platform/ado/dialect.h"
#include "platform/ado/error.h"
#include "platform/ado/procedures.h"
#include "platform/ado/result.h"
