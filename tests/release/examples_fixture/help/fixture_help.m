%FIXTURE_HELP  A help file whose Example shows a wrong value.
%
%   Example
%     z = 2 + 2
%     % z = 5
%
