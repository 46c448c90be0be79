@echo off
rem Puts Backup's ZIP archiver of this folder where Backup looks for one: the file
rem C:\Arquivos de programas\WinRAR\WinRar.exe and its App Paths key. Changes nothing when either
rem is already there. Exit codes: 0 installed, 1 failed (nothing left behind), 2 refused.
setlocal EnableExtensions
set "PASTA_MAE=C:\Arquivos de programas"
set "PASTA=%PASTA_MAE%\WinRAR"
set "ARQUIVO=%PASTA%\WinRar.exe"
set "CHAVE=HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\WinRar.exe"
set "ORIGEM=%~dp0Compactador\WinRar.exe"

rem Plain lines and "if errorlevel" throughout: Wine's cmd, for one, goes on with a for loop
rem after a goto in its body and runs the && of a redirected command that failed.
if not exist "%ORIGEM%" goto sem_origem
if exist "%ARQUIVO%" goto existe
rem Either view of the registry: a program registered in one of them is not to be shadowed.
reg query "%CHAVE%" /reg:64 >nul 2>&1
if not errorlevel 1 goto registrado
reg query "%CHAVE%" /reg:32 >nul 2>&1
if not errorlevel 1 goto registrado

set CRIOU_MAE=
set CRIOU_PASTA=
if not exist "%PASTA_MAE%\" set CRIOU_MAE=1
if not exist "%PASTA%\" set CRIOU_PASTA=1
if not defined CRIOU_PASTA goto copiar
md "%PASTA%" >nul 2>&1
if errorlevel 1 goto desfazer
:copiar
copy /b "%ORIGEM%" "%ARQUIVO%" >nul 2>&1
if errorlevel 1 goto desfazer
reg add "%CHAVE%" /ve /d "%ARQUIVO%" /f /reg:64 >nul 2>&1
if errorlevel 1 goto desfazer
reg add "%CHAVE%" /v Path /d "%PASTA%" /f /reg:64 >nul 2>&1
if errorlevel 1 goto desfazer
echo O compactador foi instalado em "%ARQUIVO%".
set CODIGO=0
goto fim

:sem_origem
echo Não foi encontrado o compactador "%ORIGEM%".
set CODIGO=1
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
rem The key was not there before this run, so whatever is there now is this run's.
reg delete "%CHAVE%" /f /reg:64 >nul 2>&1
if exist "%ARQUIVO%" del /f /q "%ARQUIVO%" >nul 2>&1
if defined CRIOU_PASTA rd "%PASTA%" >nul 2>&1
if defined CRIOU_MAE rd "%PASTA_MAE%" >nul 2>&1
echo Não foi possível instalar o compactador. Execute este arquivo como administrador
echo (botão direito, "Executar como administrador").
set CODIGO=1

:fim
pause
exit /b %CODIGO%
