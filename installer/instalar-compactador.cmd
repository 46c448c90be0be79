@echo off
rem Puts Backup's ZIP archiver of this folder where Backup finds one: the file under Program Files
rem (Backup\Compactador\WinRar.exe), where only administrators can change it, its App Paths key,
rem and the folder C:\Arquivos de programas\WinRAR, whose presence Backup takes for the sign that
rem an archiver is installed; nothing that runs goes into that folder, which every user may be
rem able to change. Changes nothing when an archiver is already there. Exit codes: 0 installed,
rem 1 failed (nothing left behind), 2 refused.
setlocal EnableExtensions
set "MARCA_MAE=C:\Arquivos de programas"
set "MARCA=%MARCA_MAE%\WinRAR"
rem The 64-bit Program Files also when this runs in a 32-bit cmd; a 32-bit Windows has only one.
set "PROGRAMAS=%ProgramW6432%"
if not defined PROGRAMAS set "PROGRAMAS=%ProgramFiles%"
set "PASTA_MAE=%PROGRAMAS%\Backup"
set "PASTA=%PASTA_MAE%\Compactador"
set "ARQUIVO=%PASTA%\WinRar.exe"
set "CHAVE=HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\WinRar.exe"
set "ORIGEM=%~dp0Compactador\WinRar.exe"

rem Plain lines and "if errorlevel" throughout: Wine's cmd, for one, goes on with a for loop
rem after a goto in its body and runs the && of a redirected command that failed.
if not exist "%ORIGEM%" goto sem_origem
if exist "%MARCA%\WinRar.exe" goto existe_marca
if exist "%ARQUIVO%" goto existe
rem Either view of the registry: a program registered in one of them is not to be shadowed.
reg query "%CHAVE%" /reg:64 >nul 2>&1
if not errorlevel 1 goto registrado
reg query "%CHAVE%" /reg:32 >nul 2>&1
if not errorlevel 1 goto registrado

set CRIOU_PASTA_MAE=
set CRIOU_PASTA=
set CRIOU_MARCA_MAE=
set CRIOU_MARCA=
if not exist "%PASTA_MAE%\" set CRIOU_PASTA_MAE=1
if not exist "%PASTA%\" set CRIOU_PASTA=1
if not exist "%MARCA_MAE%\" set CRIOU_MARCA_MAE=1
if not exist "%MARCA%\" set CRIOU_MARCA=1
rem Program Files first: without administrator rights this is the step that fails.
if not defined CRIOU_PASTA goto marca
md "%PASTA%" >nul 2>&1
if errorlevel 1 goto desfazer
:marca
if not defined CRIOU_MARCA goto copiar
md "%MARCA%" >nul 2>&1
if errorlevel 1 goto desfazer
:copiar
copy /b "%ORIGEM%" "%ARQUIVO%" >nul 2>&1
if errorlevel 1 goto desfazer
reg add "%CHAVE%" /ve /d "%ARQUIVO%" /f /reg:64 >nul 2>&1
if errorlevel 1 goto desfazer
echo O compactador foi instalado em "%ARQUIVO%".
set CODIGO=0
goto fim

:sem_origem
echo Não foi encontrado o compactador "%ORIGEM%".
set CODIGO=1
goto fim

:existe_marca
echo Já existe "%MARCA%\WinRar.exe": ele foi mantido e nada foi instalado.
set CODIGO=2
goto fim

:existe
echo Já existe "%ARQUIVO%": ele foi mantido e nada foi instalado.
set CODIGO=2
goto fim

:registrado
echo Já existe um programa registrado como WinRar.exe: ele foi mantido e nada foi instalado.
set CODIGO=2
goto fim

:desfazer
rem Neither the key nor the file was there before this run, so what is there now is this run's.
reg delete "%CHAVE%" /f /reg:64 >nul 2>&1
if exist "%ARQUIVO%" del /f /q "%ARQUIVO%" >nul 2>&1
if defined CRIOU_PASTA rd "%PASTA%" >nul 2>&1
if defined CRIOU_PASTA_MAE rd "%PASTA_MAE%" >nul 2>&1
if defined CRIOU_MARCA rd "%MARCA%" >nul 2>&1
if defined CRIOU_MARCA_MAE rd "%MARCA_MAE%" >nul 2>&1
echo Não foi possível instalar o compactador. Execute este arquivo como administrador
echo (botão direito, "Executar como administrador").
set CODIGO=1

:fim
pause
exit /b %CODIGO%
