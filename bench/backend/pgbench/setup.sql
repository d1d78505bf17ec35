-- Tables as the server creates them, one player per pgbench client (p0, p1, ...), one session each,
-- in a schema of their own: nothing of a server's database is touched.
SET client_min_messages = warning;
DROP SCHEMA IF EXISTS pebble_pgbench CASCADE;
CREATE SCHEMA pebble_pgbench;
SET search_path = pebble_pgbench;
CREATE TABLE players (id TEXT PRIMARY KEY, device_id TEXT NOT NULL UNIQUE);
CREATE TABLE balances (player_id TEXT NOT NULL, currency TEXT NOT NULL, amount BIGINT NOT NULL,
  PRIMARY KEY (player_id, currency));
CREATE TABLE ledger (id BIGSERIAL PRIMARY KEY, player_id TEXT NOT NULL, currency TEXT NOT NULL,
  delta BIGINT NOT NULL, balance BIGINT NOT NULL, reason TEXT NOT NULL, created_at BIGINT NOT NULL,
  request_id TEXT NOT NULL);
CREATE INDEX ledger_player ON ledger (player_id, id);
CREATE TABLE daily_usage (player_id TEXT NOT NULL, rule TEXT NOT NULL, day BIGINT NOT NULL,
  uses BIGINT NOT NULL, total BIGINT NOT NULL, PRIMARY KEY (player_id, rule, day));
CREATE INDEX daily_usage_day ON daily_usage (day);
CREATE TABLE sessions (ticket_hash TEXT PRIMARY KEY, player_id TEXT NOT NULL, expires_at BIGINT NOT NULL);
CREATE INDEX sessions_expiry ON sessions (expires_at);
INSERT INTO players SELECT 'p' || i, 'd' || i FROM generate_series(0, 255) i;
INSERT INTO balances SELECT 'p' || i, 'PT', 0 FROM generate_series(0, 255) i;
INSERT INTO sessions SELECT 'h' || i, 'p' || i, 9000000000000 FROM generate_series(0, 255) i;
