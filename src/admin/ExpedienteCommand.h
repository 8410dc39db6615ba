#pragma once

#include "Invocation.h"

/// `expediente LOCAL [MÉDICO] [options]`: shows the doctors' working hours, or sets one
/// doctor's (the days, the day's start and end, a break, the slot length) in the program's own
/// table, which `create` makes and `upgrade` adds.
int workingHoursCommand(const Invocation& inv);

/// Its usage and help line, as the command table shows them.
inline constexpr char expedienteUsage[] =
    "LOCAL [MÉDICO] [--dias DIAS] [--inicio HH:MM] [--fim HH:MM] [--intervalo HH:MM-HH:MM | "
    "--sem-intervalo] [--duracao MINUTOS] [--padrao] [--user NOME]";
inline constexpr char expedienteSummary[] =
    "mostra o expediente dos médicos ou define o de um (MÉDICO: o número do funcionário): "
    "--dias (seg-sex, seg,qua,sex, todos), --inicio, --fim, --intervalo, --duracao de cada "
    "horário em minutos; o que não for dado fica como estava; --padrao volta ao expediente "
    "padrão (seg a sex, 08:00-18:00, 30 minutos)";
inline constexpr const char* expedienteOptions[] = {"--user=",    "--dias=",      "--inicio=",
                                                    "--fim=",     "--intervalo=", "--sem-intervalo",
                                                    "--duracao=", "--padrao"};
