-- Brings a Tolvan sync server from schema 1 to schema 2, keeping every row.
-- Run once per database by a superuser:
--   psql -v ON_ERROR_STOP=1 -d DB -f postgres-upgrade-1-to-2.sql
-- It runs in one transaction and stops, changing nothing, unless the server
-- is at schema 1. Users keep their roles and passwords; writes wait while it
-- runs. Afterwards only a Tolvan that speaks schema 2 syncs with the server:
-- an older one refuses it.
--
-- Schema 2 sends each user's change notices on a channel named by a random
-- secret of that user's (cloud_data.notice_key, made when the user first
-- listens through cloud_api.listen_for_changes()); schema 1 named it from a
-- hash of the role, which any user could compute, and let users ask for it.

\set ON_ERROR_STOP 1
BEGIN;

DO $$
DECLARE
    found integer;
BEGIN
    IF to_regprocedure('cloud_api.schema_version()') IS NULL THEN
        RAISE EXCEPTION 'database % holds no Tolvan sync server', current_database()
            USING HINT = 'A new server is set up with postgres-schema.sql.';
    END IF;
    EXECUTE 'SELECT cloud_api.schema_version()' INTO found;
    IF found IS DISTINCT FROM 1 THEN
        RAISE EXCEPTION 'this upgrade takes a Tolvan sync server from schema 1 to 2, and database % is at schema %',
            current_database(), found
            USING HINT = CASE WHEN found >= 2 THEN 'It is past schema 1 already: there is nothing to do.'
                              ELSE 'This server was not set up by Tolvan''s postgres-schema.sql.' END;
    END IF;
END
$$;

-- Every write starts by locking its zone's row: none runs half on either side.
LOCK TABLE cloud_data.zone IN EXCLUSIVE MODE;

SET ROLE tolvan_admin;

CREATE TABLE cloud_data.notice_key (
    owner name PRIMARY KEY,
    secret text NOT NULL
);

-- The first servers of schema 1 led the fetch index with the owner itself,
-- which the planner may take for the lookups of one record by primary key.
DO $$
BEGIN
    IF pg_get_indexdef('cloud_data.record_by_seq'::regclass)
        <> 'CREATE INDEX record_by_seq ON cloud_data.record USING btree (((owner)::text), zone, seq)' THEN
        DROP INDEX cloud_data.record_by_seq;
        CREATE INDEX record_by_seq ON cloud_data.record ((owner::text), zone, seq);
    END IF;
END
$$;

RESET ROLE;

\ir postgres-row-security.sql
\ir postgres-api.sql

COMMIT;
