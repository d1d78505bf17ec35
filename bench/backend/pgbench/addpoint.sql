-- What the server sends for one "addPoint" call (every call of a session from its sign-in on): BEGIN,
-- the session read and one statement that locks the player's row and the balance row, books the allowance,
-- changes the balance and writes the ledger row (backend/functions/rules.cpp), in one round trip;
-- COMMIT. Two round trips.
\startpipeline
BEGIN;
SELECT player_id, expires_at FROM sessions WHERE ticket_hash = 'h' || :client_id;
WITH who AS (SELECT id FROM players WHERE id = 'p' || :client_id FOR UPDATE),
  held AS (SELECT amount FROM balances WHERE player_id = 'p' || :client_id AND currency = 'PT'
    AND EXISTS (SELECT 1 FROM who) FOR UPDATE),
  used AS (INSERT INTO daily_usage (player_id, rule, day, uses, total)
    SELECT ('p' || :client_id)::text, 'addPoint'::text, 19800::bigint, 1::bigint, 1::bigint FROM held WHERE TRUE
    ON CONFLICT (player_id, rule, day) DO UPDATE SET uses = daily_usage.uses + excluded.uses,
    total = daily_usage.total + excluded.total
    WHERE daily_usage.uses <= 9223372036854775807 - excluded.uses
      AND daily_usage.total <= 9223372036854775807 - excluded.total RETURNING 1),
  changed AS (UPDATE balances SET amount = amount + 1 WHERE player_id = 'p' || :client_id
    AND currency = 'PT' AND amount + 1 >= 0 AND EXISTS (SELECT 1 FROM used) RETURNING amount),
  booked AS (INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id)
    SELECT ('p' || :client_id)::text, 'PT'::text, 1::bigint, amount, 'addPoint'::text, 0::bigint, 'r'::text
    FROM changed RETURNING balance)
SELECT (SELECT COUNT(*) FROM held), (SELECT COUNT(*) FROM used), (SELECT balance FROM booked);
\endpipeline
END;
