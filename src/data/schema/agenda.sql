/* The database the program works on: four tables with their keys and indexes and three
   generators, dialect 3.
   Text columns hold the desktop's 8-bit text unchanged (character set NONE).
   Run with: isql-fb -q -i agenda.sql after a CREATE DATABASE, or through the run command. */

SET SQL DIALECT 3;

CREATE TABLE CLIENTE (
    ID_CPF          INTEGER NOT NULL,
    NOME_CLIENTE    VARCHAR(50) CHARACTER SET NONE NOT NULL,
    CONVENIO        VARCHAR(20) CHARACTER SET NONE NOT NULL,
    RG              VARCHAR(10) CHARACTER SET NONE,
    DATA_NASCIMENTO DATE,
    RUA             VARCHAR(50) CHARACTER SET NONE NOT NULL,
    NUMERO_CASA     VARCHAR(10) CHARACTER SET NONE NOT NULL,
    BAIRRO          VARCHAR(20) CHARACTER SET NONE NOT NULL,
    CIDADE          VARCHAR(20) CHARACTER SET NONE NOT NULL,
    CEP             VARCHAR(10) CHARACTER SET NONE NOT NULL,
    TELEFONE        VARCHAR(21) CHARACTER SET NONE NOT NULL
);

CREATE TABLE EXAMES (
    ID              INTEGER NOT NULL,
    NOME_EXAME      VARCHAR(20) CHARACTER SET NONE NOT NULL,
    VALOR_UNITARIO  DOUBLE PRECISION NOT NULL
);

CREATE TABLE FUNCIONARIOS (
    ID               INTEGER NOT NULL,
    NOME_FUNCIONARIO VARCHAR(50) CHARACTER SET NONE NOT NULL,
    TIPO_FUNCIONARIO VARCHAR(20) CHARACTER SET NONE NOT NULL
);

CREATE TABLE HORARIOS (
    ID           INTEGER NOT NULL,
    DATA         DATE NOT NULL,
    HORA         TIME NOT NULL,
    ID_ATENDENTE INTEGER,
    ID_CLIENTE   INTEGER,
    ID_MEDICO    INTEGER,
    ID_EXAME     INTEGER
);

/* Keys and indexes. The program identifies a row by all its column values and needs none of
   them; they keep the registers whole and the searches fast:
   - a primary key on each table, so that two clients never share a taxpayer number and no
     statement can find two rows equal in every column;
   - an index on each name column the search pages filter on when opened ("INICIO" is a LIKE
     with a literal prefix, answered from the index);
   - on each name, an index on the name as the search pages compare it: read as Windows-1252
     (what the NONE columns hold) under the Brazilian collation that ignores case and accents,
     so that "joao%" finds JOÃO from the index (agenda-admin upgrade adds them to an older
     database; the expressions must stay as the search pages write them, 250 characters
     being more than any name column holds);
   - on HORARIOS: the day (the date-range search) and doctor or client with day and time (the
     question about a booking at a time already taken).
   No foreign keys: an appointment keeps its numbers when the person or exam is deleted. */
ALTER TABLE CLIENTE ADD CONSTRAINT PK_CLIENTE PRIMARY KEY (ID_CPF);
ALTER TABLE EXAMES ADD CONSTRAINT PK_EXAMES PRIMARY KEY (ID);
ALTER TABLE FUNCIONARIOS ADD CONSTRAINT PK_FUNCIONARIOS PRIMARY KEY (ID);
ALTER TABLE HORARIOS ADD CONSTRAINT PK_HORARIOS PRIMARY KEY (ID);

CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME_CLIENTE);
CREATE INDEX IX_EXAMES_NOME ON EXAMES (NOME_EXAME);
CREATE INDEX IX_FUNCIONARIOS_NOME ON FUNCIONARIOS (NOME_FUNCIONARIO);
CREATE INDEX IX_CLIENTE_NOME_CI ON CLIENTE COMPUTED BY
    (CAST(NOME_CLIENTE AS VARCHAR(250) CHARACTER SET WIN1252) COLLATE WIN_PTBR);
CREATE INDEX IX_EXAMES_NOME_CI ON EXAMES COMPUTED BY
    (CAST(NOME_EXAME AS VARCHAR(250) CHARACTER SET WIN1252) COLLATE WIN_PTBR);
CREATE INDEX IX_FUNCIONARIOS_NOME_CI ON FUNCIONARIOS COMPUTED BY
    (CAST(NOME_FUNCIONARIO AS VARCHAR(250) CHARACTER SET WIN1252) COLLATE WIN_PTBR);
CREATE INDEX IX_HORARIOS_DATA ON HORARIOS (DATA);
CREATE INDEX IX_HORARIOS_MEDICO ON HORARIOS (ID_MEDICO, DATA, HORA);
CREATE INDEX IX_HORARIOS_CLIENTE ON HORARIOS (ID_CLIENTE, DATA, HORA);

CREATE GENERATOR GEN_EXAMES_ID;
CREATE GENERATOR GEN_FUNCIONARIOS_ID;
CREATE GENERATOR GEN_HORARIOS_ID;

COMMIT;
