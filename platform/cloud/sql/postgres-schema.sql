-- The server side of Tolvan's sync on PostgreSQL 15. Run once per database by
-- a superuser:  psql -v ON_ERROR_STOP=1 -d DB -f postgres-schema.sql
-- Users are added with postgres-add-user.sql; a server set up by an older
-- Tolvan is brought forward with postgres-upgrade-<from>-to-<to>.sql instead.
-- The tables are here; row security and the functions come from the files
-- that the upgrades share (postgres-row-security.sql, postgres-api.sql).
--
-- tolvan_admin owns the tables, tolvan_api owns the functions (SECURITY
-- DEFINER) and may change rows, the login roles in tolvan_users may only call
-- the functions. Row-level security keeps every row to its owner, so even a
-- function that forgot its filter sees only the caller's rows.

\set ON_ERROR_STOP 1
BEGIN;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tolvan_admin') THEN
        CREATE ROLE tolvan_admin NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tolvan_api') THEN
        CREATE ROLE tolvan_api NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tolvan_users') THEN
        CREATE ROLE tolvan_users NOLOGIN;
    END IF;
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO tolvan_users', current_database());
END
$$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;

CREATE SCHEMA cloud_data AUTHORIZATION tolvan_admin;
CREATE SCHEMA cloud_api AUTHORIZATION tolvan_api;
REVOKE ALL ON SCHEMA cloud_data FROM PUBLIC;
REVOKE ALL ON SCHEMA cloud_api FROM PUBLIC;
GRANT USAGE ON SCHEMA cloud_data TO tolvan_api;
GRANT USAGE ON SCHEMA cloud_api TO tolvan_users;
ALTER DEFAULT PRIVILEGES FOR ROLE tolvan_api REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

SET ROLE tolvan_admin;

CREATE TABLE cloud_data.zone (
    owner name NOT NULL,
    name text NOT NULL,
    epoch uuid NOT NULL,
    last_seq bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, name)
);

CREATE TABLE cloud_data.record (
    owner name NOT NULL,
    zone text NOT NULL,
    name text NOT NULL,
    type text NOT NULL,
    seq bigint NOT NULL,
    deleted boolean NOT NULL DEFAULT false,
    tag text NOT NULL,
    fields jsonb,
    created bigint NOT NULL,
    modified bigint NOT NULL,
    device text NOT NULL,
    PRIMARY KEY (owner, zone, name),
    FOREIGN KEY (owner, zone) REFERENCES cloud_data.zone (owner, name) ON DELETE CASCADE
);
-- Fetches read a zone in sequence order. The index leads with owner::text,
-- not owner, so that it never competes with the primary key for the lookups
-- of one record by (owner, zone, name): with no statistics yet (a new
-- server) the planner would take either, and this one means a scan of the
-- whole zone for every record written.
CREATE INDEX record_by_seq ON cloud_data.record ((owner::text), zone, seq);

CREATE TABLE cloud_data.asset (
    owner name NOT NULL,
    sha256 bytea NOT NULL,
    size bigint NOT NULL,
    data bytea NOT NULL,
    PRIMARY KEY (owner, sha256)
);

CREATE TABLE cloud_data.record_asset (
    owner name NOT NULL,
    zone text NOT NULL,
    name text NOT NULL,
    sha256 bytea NOT NULL,
    PRIMARY KEY (owner, zone, name, sha256),
    FOREIGN KEY (owner, zone, name) REFERENCES cloud_data.record (owner, zone, name) ON DELETE CASCADE,
    FOREIGN KEY (owner, sha256) REFERENCES cloud_data.asset (owner, sha256)
);
CREATE INDEX record_asset_by_asset ON cloud_data.record_asset (owner, sha256);

CREATE TABLE cloud_data.subscription (
    owner name NOT NULL,
    id text NOT NULL,
    content_available boolean NOT NULL,
    PRIMARY KEY (owner, id)
);

-- The random part of each user's notice channel, made when the user first
-- listens. LISTEN and NOTIFY take any channel name from any role, so a
-- channel that another user could name could be heard and forged by them:
-- this one is known only to its owner's sessions.
CREATE TABLE cloud_data.notice_key (
    owner name PRIMARY KEY,
    secret text NOT NULL
);

\ir postgres-row-security.sql
\ir postgres-api.sql

COMMIT;
