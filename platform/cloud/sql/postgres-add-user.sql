-- Adds one Tolvan user to a database set up with postgres-schema.sql. Run by
-- a superuser or a role with CREATEROLE:
--   psql -v ON_ERROR_STOP=1 -d DB -v user=NAME -v password=SECRET -f postgres-add-user.sql
-- For a user that logs in by client certificate only, pass password= (empty):
-- the role then has no password at all.

\set ON_ERROR_STOP 1
SELECT :'password' = '' AS no_password \gset
\if :no_password
CREATE ROLE :"user" LOGIN IN ROLE tolvan_users;
\else
SET password_encryption = 'scram-sha-256';
CREATE ROLE :"user" LOGIN PASSWORD :'password' IN ROLE tolvan_users;
\endif
