-- What the server sends for one "addPoint" call: the session read; BEGIN together with one statement
-- for the allowance, the balance change and the ledger row; COMMIT. Three round trips.
SELECT player_id, expires_at FROM sessions WHERE ticket_hash = 'h' || :client_id;
\startpipeline
BEGIN;
WITH used AS (INSERT INTO daily_usage (player_id, rule, day, uses, total)
    VALUES ('p' || :client_id, 'addPoint', 19800, 1, 1)
    ON CONFLICT (player_id, rule, day) DO UPDATE SET uses = daily_usage.uses + excluded.uses,
    total = daily_usage.total + excluded.total
    WHERE daily_usage.uses <= 9223372036854775807 - excluded.uses
      AND daily_usage.total <= 9223372036854775807 - excluded.total RETURNING 1),
  changed AS (UPDATE balances SET amount = amount + 1 WHERE player_id = 'p' || :client_id
    AND currency = 'PT' AND amount + 1 >= 0 AND EXISTS (SELECT 1 FROM used) RETURNING amount),
  booked AS (INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id)
    SELECT 'p' || :client_id, 'PT', 1, amount, 'addPoint', 0, 'r' FROM changed RETURNING balance)
SELECT (SELECT COUNT(*) FROM used), (SELECT balance FROM booked);
\endpipeline
END;
